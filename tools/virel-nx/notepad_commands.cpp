// SPDX-License-Identifier: GPL-3.0-or-later
#include "notepad_commands.h"

#include <QHash>
#include <QStringList>

#include "base/visible_text.h"
#include "commands.h"
#include "notepad/notepad.h"
#include "notepad/notepad_flows.h"
#include "terminal_interaction.h"

namespace {

// Stands in for every secret value whenever reveal is false, in both the JSON and the text form.
const QString masked = QStringLiteral("***");

// Only fields typed TypeSecret are hidden; text and url values are always shown as they are.
QString shownValue(const NotepadRecordField& field, bool reveal) {
    return field.type == NotepadColumnType::TypeSecret && !reveal ? masked : field.value;
}

QString typeWord(NotepadColumnType type) {
    switch (type) {
        case NotepadColumnType::TypeText:
            return QStringLiteral("text");
        case NotepadColumnType::TypeURL:
            return QStringLiteral("url");
        case NotepadColumnType::TypeSecret:
            return QStringLiteral("secret");
    }
    // A type outside the three cases yields an empty word, which makes the JSON read "type":"".
    return {};
}

// A JSON string literal in which every control or format character is escaped, so that the line is safe on a
// terminal too.
QString jsonString(const QString& text) {
    static const QHash<char16_t, QLatin1String> shortEscapes{
        {u'"', QLatin1String("\\\"")}, {u'\\', QLatin1String("\\\\")}, {u'\n', QLatin1String("\\n")},
        {u'\r', QLatin1String("\\r")}, {u'\t', QLatin1String("\\t")},  {u'\b', QLatin1String("\\b")},
        {u'\f', QLatin1String("\\f")}};
    QString literal = QStringLiteral("\"");
    for (const QChar character : text) {
        const char16_t code = character.unicode();
        if (const auto escape = shortEscapes.constFind(code); escape != shortEscapes.constEnd())
            literal += *escape;
        else if (isControlOrFormat(code))
            literal += QStringLiteral("\\u%1").arg(code, 4, 16, QLatin1Char('0'));
        else
            literal += character;
    }
    return literal + QLatin1Char('"');
}

// The keys in a fixed order, which QJsonObject does not keep.
QString asJson(const Notepad& notepad, bool reveal) {
    // Each level is built as a list of strings and joined with commas, so an empty notepad gives
    // {"tables":[]} and an empty table gives "records":[].
    QStringList tables;
    for (const NotepadTable& table : notepad.tables) {
        QStringList records;
        for (const NotepadRecord& record : table.records) {
            QStringList fields;
            for (const NotepadRecordField& field : record.fields)
                fields << QStringLiteral("{\"name\":%1,\"value\":%2,\"type\":\"%3\"}")
                              .arg(jsonString(field.name), jsonString(shownValue(field, reveal)), typeWord(field.type));
            // A record is written as a JSON array of field objects rather than an object, so field
            // order and repeated field names survive.
            records << QLatin1Char('[') + fields.join(QLatin1Char(',')) + QLatin1Char(']');
        }
        tables << QStringLiteral("{\"name\":%1,\"records\":[%2]}")
                      .arg(jsonString(table.name), records.join(QLatin1Char(',')));
    }
    // The one trailing newline ends the single JSON line.
    return QStringLiteral("{\"tables\":[") + tables.join(QLatin1Char(',')) + QStringLiteral("]}\n");
}

// One table a paragraph: its name, then each record's fields, the first one marked; lines of a value indented.
QString asText(const Notepad& notepad, bool reveal) {
    QString text;
    for (const NotepadTable& table : notepad.tables) {
        text += QStringLiteral("[") + escapedForTerminal(table.name) + QStringLiteral("]\n");
        for (const NotepadRecord& record : table.records) {
            // The marker is reset for each record, so only its first field gets the dash; the
            // later fields use four spaces to line up under it.
            QString marker = QStringLiteral("  - ");
            for (const NotepadRecordField& field : record.fields) {
                // Continuation lines of a value are indented by six spaces: a field "note" holding
                // "a\nb" prints "  - note: a" and then "      b".
                const QString value = escapedForTerminal(shownValue(field, reveal), true)
                                          .replace(QLatin1Char('\n'), QStringLiteral("\n      "));
                text += marker + escapedForTerminal(field.name) + QStringLiteral(": ") + value + QLatin1Char('\n');
                marker = QStringLiteral("    ");
            }
        }
    }
    return text;
}

}  // namespace

int showNotepad(CardContext& card, FILE* results, bool reveal, bool json) {
    const auto notepad = NotepadOpen(card);
    if (!notepad) return exitFailed;
    const QString shown = json ? asJson(*notepad, reveal) : asText(*notepad, reveal);
    // The listing goes to results, never to descriptor 1.
    std::fputs(shown.toUtf8().constData(), results);
    return exitSuccess;
}

int clearNotepad(CardContext& card) {
    // The device's notepad may be damaged: it is cleared without being read.
    Notepad notepad;
    return callClearNote(card, notepad) ? exitSuccess : exitFailed;
}
