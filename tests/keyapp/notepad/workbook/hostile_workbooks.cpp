#include "hostile_workbooks.h"

#include <QString>
#include <functional>

#include "xlsx_parts.h"

namespace {

// piece(0), piece(1), … until they reach bytes together.
QByteArray repeated(qsizetype bytes, const std::function<QByteArray(int)>& piece) {
    QByteArray content;
    for (int index = 0; content.size() < bytes; ++index) content += piece(index);
    return content;
}

QByteArray stored(const XlsxParts& parts) { return zipParts(parts, Packing::stored); }

QByteArray inlineCell(const QByteArray& reference, const QString& text) {
    return "<c r=\"" + reference + "\" t=\"inlineStr\"><is><t>" + text.toUtf8() + "</t></is></c>";
}

// Cells of the first column each showing shared string 0, on every fifth row: a record of its title alone each.
QByteArray titlesShowingTheSharedString(qsizetype bytes) {
    return repeated(bytes, [](int record) {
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
             const auto row = [record](int offset) { return QByteArray::number(record * 5 + offset); };
             return "<row r=\"" + row(1) + "\">" + inlineCell("A" + row(1), QStringLiteral("Запись %1").arg(record)) +
                    "</row><row r=\"" + row(2) + "\">" + inlineCell("A" + row(2), QStringLiteral("Логин")) +
                    inlineCell("B" + row(2), QStringLiteral("Пароль")) + "</row><row r=\"" + row(3) + "\">" +
                    inlineCell("A" + row(3), QStringLiteral("Текст")) +
                    inlineCell("B" + row(3), QStringLiteral("Скрытое")) + "</row><row r=\"" + row(4) + "\">" +
                    inlineCell("A" + row(4), QStringLiteral("user%1@example.org").arg(record)) +
                    inlineCell("B" + row(4), QStringLiteral("p4ss-%1").arg(record)) + "</row>";
         })));
     }},
    {"records with a field in the last column",
     [](qsizetype bytes) {
         return stored(oneSheetParts(repeated(bytes, [](int record) {
             const auto row = [record](int offset) { return QByteArray::number(record * 5 + offset); };
             return "<row r=\"" + row(1) + "\">" + inlineCell("A" + row(1), QStringLiteral("Запись %1").arg(record)) +
                    "</row><row r=\"" + row(2) + "\">" + inlineCell("XFD" + row(2), QStringLiteral("x")) +
                    "</row><row r=\"" + row(3) + "\">" + inlineCell("XFD" + row(3), QStringLiteral("Текст")) + "</row>";
         })));
     }},
    {"no sheets",
     [](qsizetype) {
         XlsxParts parts = oneSheetParts({});
         parts[1].second.replace(parts[1].second.indexOf("<sheets>"), parts[1].second.size(), "<sheets/></workbook>");
         return stored(parts);
     }},
    {"a chart sheet only",
     [](qsizetype) {
         XlsxParts parts = oneSheetParts({});
         parts[2].second.replace("relationships/worksheet", "relationships/chartsheet");
         return stored(parts);
     }},
    {"one element with many attributes",
     [](qsizetype bytes) {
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
         for (qsizetype index = 0; index < bytes / 100; ++index)
             parts.append({QStringLiteral("xl/media/image%1.png").arg(index), {}});
         return stored(parts);
     }},
};

}  // namespace

const QList<HostileWorkbook>& hostileWorkbooks() { return kinds; }
