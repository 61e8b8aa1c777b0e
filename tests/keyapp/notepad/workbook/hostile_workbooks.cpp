// SPDX-License-Identifier: GPL-3.0-or-later
#include "hostile_workbooks.h"

#include <QString>
#include <functional>

#include "xlsx_parts.h"

namespace {

// piece(0), piece(1), … until they reach bytes together.
QByteArray repeated(qsizetype bytes, const std::function<QByteArray(int)>& piece) {
    QByteArray content;
    // The loop stops at the first piece that brings the content to bytes or more. The result can
    // therefore overshoot by less than one piece, and it is empty when bytes is 0 or less.
    for (int index = 0; content.size() < bytes; ++index) content += piece(index);
    return content;
}

// Parts are archived without compression, so the file's size follows the size of its parts.
QByteArray stored(const XlsxParts& parts) { return zipParts(parts, Packing::stored); }

// A cell of a record's block: its row in the block (0 to 3), its column and its text.
struct BlockCell {
    int row;
    QByteArray column;
    QString text;
};

// The rows of the record's block that hold the cells, given row by row.
QByteArray recordBlock(int record, const QList<BlockCell>& cells) {
    QByteArray rows;
    for (qsizetype index = 0; index < cells.size(); ++index) {
        const BlockCell& cell = cells.at(index);
        // Each record takes five rows, and row numbers start at 1. For example, record 2 at block
        // row 1 gives row 2 * 5 + 1 + 1 = 12. Block row 4 is never used, so blocks are separated
        // by an empty row.
        const QByteArray row = QByteArray::number(record * 5 + cell.row + 1);
        // A <row> opens at the first cell of a run of equal rows and closes after the last. The
        // cells must therefore be grouped by row.
        const bool opens = index == 0 || cells.at(index - 1).row != cell.row;
        const bool closes = index + 1 == cells.size() || cells.at(index + 1).row != cell.row;
        if (opens) rows += "<row r=\"" + row + "\">";
        rows += "<c r=\"" + cell.column + row + "\" t=\"inlineStr\"><is><t>" + cell.text.toUtf8() + "</t></is></c>";
        if (closes) rows += "</row>";
    }
    return rows;
}

// Cells of the first column each showing shared string 0, on every fifth row: a record of its title alone each.
QByteArray titlesShowingTheSharedString(qsizetype bytes) {
    return repeated(bytes, [](int record) {
        // Record n's title sits on row 5n + 1, that is rows 1, 6, 11 and so on. A cell of type s
        // with value 0 refers to shared string 0.
        const QByteArray row = QByteArray::number(record * 5 + 1);
        return "<row r=\"" + row + "\"><c r=\"A" + row + "\" t=\"s\"><v>0</v></c></row>";
    });
}

QByteArray sharedStringOf(int characters) { return "<si><t>" + QByteArray(characters, 'x') + "</t></si>"; }

const QList<HostileWorkbook> kinds = {
    {"unclosed tags",
     [](qsizetype bytes) { return stored(oneSheetParts(repeated(bytes, [](int) { return "<x>"; }))); }},
    {"nested tags",
     [](qsizetype bytes) {
         // Each level costs 7 bytes, 3 for the opening tag and 4 for the closing one, so the total
         // comes to about bytes. For 1024 bytes that is 146 levels.
         const qsizetype levels = bytes / 7;
         return stored(oneSheetParts(QByteArray("<x>").repeated(levels) + QByteArray("</x>").repeated(levels)));
     }},
    {"a shared string longer than a cell in many cells",
     [](qsizetype bytes) { return stored(oneSheetParts(titlesShowingTheSharedString(bytes), sharedStringOf(60000))); }},
    {"a shared string of 30000 characters in many cells",
     [](qsizetype bytes) { return stored(oneSheetParts(titlesShowingTheSharedString(bytes), sharedStringOf(30000))); }},
    {"many rows of records",
     [](qsizetype bytes) {
         return stored(oneSheetParts(repeated(bytes, [](int record) {
             // Row 0 holds the title, and rows 1 to 3 hold two cells each in columns A and B. The
             // title and the last row's texts vary with the record.
             return recordBlock(record, {{0, "A", QStringLiteral("Запись %1").arg(record)},
                                         {1, "A", QStringLiteral("Логин")},
                                         {1, "B", QStringLiteral("Пароль")},
                                         {2, "A", QStringLiteral("Текст")},
                                         {2, "B", QStringLiteral("Скрытое")},
                                         {3, "A", QStringLiteral("user%1@example.org").arg(record)},
                                         {3, "B", QStringLiteral("p4ss-%1").arg(record)}});
         })));
     }},
    {"records with a field in the last column",
     [](qsizetype bytes) {
         return stored(oneSheetParts(repeated(bytes, [](int record) {
             // XFD is the last column the xlsx format allows, so each field lies as far right as a
             // sheet can go.
             return recordBlock(record, {{0, "A", QStringLiteral("Запись %1").arg(record)},
                                         {1, "XFD", QStringLiteral("x")},
                                         {2, "XFD", QStringLiteral("Текст")}});
         })));
     }},
    {"no sheets",
     [](qsizetype) {
         // The workbook part is cut from <sheets> to its end and closed with an empty sheet list.
         XlsxParts parts = oneSheetParts({});
         parts[1].second.replace(parts[1].second.indexOf("<sheets>"), parts[1].second.size(), "<sheets/></workbook>");
         return stored(parts);
     }},
    {"a chart sheet only",
     [](qsizetype) {
         XlsxParts parts = oneSheetParts({});
         // Retyping the relationship turns the only sheet into a chart sheet.
         parts[2].second.replace("relationships/worksheet", "relationships/chartsheet");
         return stored(parts);
     }},
    {"one element with many attributes",
     [](qsizetype bytes) {
         // Attributes a0, a1 and so on, each with an empty value, are added until they reach
         // bytes.
         return stored(oneSheetParts(
             "<x" + repeated(bytes, [](int index) { return " a" + QByteArray::number(index) + "=\"\""; }) + "/>"));
     }},
    {"one long text", [](qsizetype bytes) { return stored(oneSheetParts(QByteArray(bytes, 'x'))); }},
    {"many elements",
     [](qsizetype bytes) { return stored(oneSheetParts(repeated(bytes, [](int) { return "<x/>"; }))); }},
    {"many shared strings of 30000 characters",
     [](qsizetype bytes) {
         return stored(oneSheetParts({}, repeated(bytes, [](int) { return sharedStringOf(30000); })));
     }},
    // Far smaller than bytes: what counts is how far it unpacks.
    {"a part that unpacks to 32 MiB",
     [](qsizetype) { return zipParts(oneSheetParts(QByteArray("<x/>" + QByteArray(1020, ' ')).repeated(32 << 10))); }},
    {"many parts",
     [](qsizetype bytes) {
         XlsxParts parts = oneSheetParts({});
         // One empty part is added per 100 bytes; for example, 1100000 bytes give 11000 parts.
         for (qsizetype index = 0; index < bytes / 100; ++index)
             parts.append({QStringLiteral("xl/media/image%1.png").arg(index), {}});
         return stored(parts);
     }},
};

}  // namespace

// The list is returned by reference, in the order it is written above.
const QList<HostileWorkbook>& hostileWorkbooks() { return kinds; }
