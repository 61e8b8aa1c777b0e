// SPDX-License-Identifier: GPL-3.0-or-later
#include "notepad_edits.h"

#include <QLocale>

#include "base/plural.h"
#include "base/secret_text.h"
#include "bzip2_codec.h"

bool applyRecordResult(Notepad& notepad, int tableIndex, NotepadRecordMode mode, int recordIndex,
                       const std::optional<NotepadRecord>& result) {
    // Every refusal returns before anything is touched, so a false result leaves the records and
    // `modified` as they were.
    if (tableIndex < 0 || tableIndex >= notepad.tables.size()) return false;
    QList<NotepadRecord>& records = notepad.tables[tableIndex].records;
    const bool editing = mode == NotepadRecordMode::ModeRecEdit;
    if (editing && (recordIndex < 0 || recordIndex >= records.size())) return false;
    if (!result) {
        // Only the record screen's delete closes without a result, and only for a record that exists.
        if (!editing) return false;
        records.removeAt(recordIndex);
    } else if (result->isEmpty()) {
        return false;
    } else if (editing) {
        records[recordIndex] = *result;
    } else {
        records.append(*result);
    }
    // Only the three changing branches reach this point. Each refusal has already returned false.
    notepad.modified = true;
    return true;
}

// With fieldCount 2 the proposal is "Поле №3".
QString proposedFieldName(int fieldCount) { return QStringLiteral("Поле №") + QString::number(fieldCount + 1); }

// With no slot known (slotSize 0) the share is 0, so the size alone never warns. For example, 5589
// of 6209 bytes gives a share of about 0.90.
double StorageUse::share() const { return slotSize > 0 ? static_cast<double>(storedBytes) / slotSize : 0.0; }

// The comparison is strict: a share of exactly warningShare does not warn.
bool StorageUse::warns() const { return !problem.isEmpty() || share() > warningShare; }

QString StorageUse::text() const {
    if (!problem.isEmpty()) return problem;
    const QLocale russian(QLocale::Russian);
    // "из" takes the genitive: "из 1 байта", "из 2 байт".
    static const NounForms bytesGenitive{QStringLiteral("байта"), QStringLiteral("байт"), QStringLiteral("байт")};
    // The percentage is rounded: 1234 of 6209 is about 0.199, shown as 20.
    return QStringLiteral("%1 из %2 %3 (%4 %)")
        .arg(russian.toString(storedBytes), russian.toString(slotSize), pluralForm(slotSize, bytesGenitive),
             QString::number(qRound(share() * 100)));
}

int storedCopySize(QByteArray& encoding) {
    // The size is taken before wipe runs, because bzip2Compress still reads the encoding.
    const int size = storedCopyPrefix + bzip2Compress(encoding).size();
    wipe(encoding);
    return size;
}
