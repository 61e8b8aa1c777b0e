// SPDX-License-Identifier: GPL-3.0-or-later
#include "notepad_template.h"

#include <QJsonDocument>
#include <QSettings>
#include <QStringList>

#include "base/appl_settings.h"
#include "base/texts.h"

namespace {

// Used both when no template is stored and when any stored entry fails to read, so a stored
// template is never mixed with this one.
NotepadRecord builtInTemplate() {
    NotepadRecord record;
    record.fields = {
        {SharedText::titleFieldName, {}, NotepadColumnType::TypeText},
        {QStringLiteral("Комментарий"), {}, NotepadColumnType::TypeText},
        {QStringLiteral("Ссылка"), {}, NotepadColumnType::TypeURL},
        {QStringLiteral("Скрытая информация"), {}, NotepadColumnType::TypeSecret},
    };
    return record;
}

}  // namespace

// Each list entry is parsed on its own as one JSON object, and the fields keep the order of the
// entries. For example, with two entries whose second is not an object, the whole built-in
// template comes back and the first field is dropped as well.
NotepadRecord getDefaultRecord(const QSettings& store) {
    const QStringList entries = store.value(SettingsKey::defNoteRecord).toStringList();
    if (entries.isEmpty()) return builtInTemplate();
    NotepadRecord record;
    for (const QString& entry : entries) {
        const QJsonDocument document = QJsonDocument::fromJson(entry.toUtf8());
        NotepadRecordField field;
        // A template that cannot be read whole is not guessed at.
        if (!document.isObject() || !field.fromJson(document.object())) return builtInTemplate();
        record.fields.append(std::move(field));
    }
    return record;
}

// Each field becomes one compact JSON string, and the list replaces the stored value whole. A
// record with no fields stores an empty list, which getDefaultRecord reads back as the built-in
// template.
void setDefaultRecord(QSettings& store, const NotepadRecord& record) {
    QStringList entries;
    for (const NotepadRecordField& field : record.fields)
        entries.append(QString::fromUtf8(QJsonDocument(field.toJson()).toJson(QJsonDocument::Compact)));
    store.setValue(SettingsKey::defNoteRecord, entries);
}
