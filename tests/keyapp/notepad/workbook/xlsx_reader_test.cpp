// SPDX-License-Identifier: GPL-3.0-or-later
#include "notepad/workbook/xlsx_reader.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "notepad/workbook/xlsx_writer.h"
#include "xlsx_parts.h"

namespace {

// Reads bytes under the given limits, defaults if none, and returns the WorkbookError text, or
// "(read)" when reading succeeds.
QString readError(const QByteArray& bytes, const XlsxLimits& limits = {}) {
    try {
        readXlsxBytes(bytes, limits);
    } catch (const WorkbookError& error) {
        return error.text();
    }
    return QStringLiteral("(read)");
}

TEST(XlsxReader, ReadsBackWhatTheWriterWrote) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("written.xlsx"));
    // Characters XML cannot hold, the format's own escape written literally, and spaces at the ends.
    const QString awkward = QStringLiteral("строка 1\r\nстрока 2\t_x0041_ _x+12a_ _X0041_ \x01 \uFFFF ") + QChar(u'\0');
    {
        // The writer lives in its own scope, and finish is called before the file is read back.
        XlsxWriter writer(path);
        XlsxCellStyle bold;
        bold.fontName = QStringLiteral("Calibri");
        bold.bold = true;
        // The one style is applied to every written cell, the empty one included.
        const auto style = writer.addStyle(bold);
        const auto first = writer.addSheet(QStringLiteral("Первый"));
        // Row 0, columns 0 to 2 merged under one text: the reader later lists all three columns
        // for row 0, the two past the first blank.
        writer.writeMergedText(first, 0, 0, 2, QStringLiteral("заголовок"), style);
        writer.writeText(first, 3, 1, awkward, style);
        // An empty text still makes a cell, at row 7, column 4, which sets rowCount to 8.
        writer.writeText(first, 7, 4, QString(), style);
        writer.addSheet(QStringLiteral("Пустой"));
        // The same awkward value as a custom text entry checks the escaping outside cells as well.
        writer.setCustomText(QStringLiteral("ключ"), awkward);
        writer.finish();
    }
    const XlsxWorkbook workbook = readXlsxFile(path);
    ASSERT_EQ(workbook.sheets.size(), 2);
    const XlsxSheet& first = workbook.sheets.at(0);
    EXPECT_EQ(first.name(), QStringLiteral("Первый"));
    EXPECT_EQ(first.text(0, 0), QStringLiteral("заголовок"));
    EXPECT_TRUE(first.hasCell(0, 2));  // the merged range's blank cells
    EXPECT_EQ(first.text(0, 2), QString());
    // Comes back character for character, the literal, malformed and upper-case escape forms
    // included.
    EXPECT_EQ(first.text(3, 1), awkward);
    EXPECT_FALSE(first.hasCell(3, 0));
    EXPECT_TRUE(first.hasCell(7, 4));  // blank, styled
    EXPECT_EQ(first.rowCount(), 8);
    // columns lists, in order, the columns that hold cells in a row, and is empty for a row with
    // none.
    EXPECT_EQ(first.columns(0), (QList<int>{0, 1, 2}));
    EXPECT_EQ(first.columns(7), QList<int>{4});
    EXPECT_EQ(first.columns(6), QList<int>());
    EXPECT_EQ(workbook.sheets.at(1).name(), QStringLiteral("Пустой"));
    EXPECT_EQ(workbook.sheets.at(1).rowCount(), 0);
    EXPECT_EQ(workbook.customText.value(QStringLiteral("ключ")), awkward);
}

// Cells as other programs write them: each kind of value, rich text, rows and cells without positions.
TEST(XlsxReader, ReadsEveryKindOfCellAsText) {
    // String 0 is plain; string 1 joins its two runs into "жир обычный", keeping the preserved
    // space and leaving out the rPh phonetic text.
    const QByteArray shared =
        "<si><t>общая</t></si>"
        "<si><r><rPr><b/></rPr><t>жир</t></r><r><t xml:space=\"preserve\"> обычный</t></r><rPh><t>ふり</t></rPh></si>";
    // Traced: 0.10000000000000001 reads as "0.1", 1E-3 as "0.001", -0 as "0", and 79001234567
    // stays whole; the row without r follows row 3 as the fourth row, and its unplaced cells take
    // columns A to D; booleans read TRUE and FALSE, the error and the formula result read their
    // stored text, and the styled empty D7 is still a cell.
    const QByteArray sheetData =
        "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"C1\" t=\"s\"><v>1</v></c></row>"
        "<row r=\"3\"><c r=\"A3\"><v>42</v></c><c r=\"B3\"><v>1.5</v></c><c r=\"C3\"><v>0.10000000000000001</v></c>"
        "<c r=\"D3\"><v>79001234567</v></c><c r=\"E3\"><v>1E-3</v></c><c r=\"F3\" t=\"n\"><v>-0</v></c></row>"
        "<row><c t=\"b\"><v>1</v></c><c t=\"b\"><v>0</v></c><c t=\"e\"><v>#DIV/0!</v></c>"
        "<c t=\"str\"><f>A1&amp;\"!\"</f><v>общая!</v></c></row>"
        "<row r=\"7\"><c r=\"B7\" t=\"inlineStr\"><is><t>встроенная</t></is></c>"
        "<c r=\"C7\" t=\"inlineStr\"><is><r><t>бо</t></r><r><t>гатая</t></r></is></c><c r=\"D7\" s=\"1\"/></row>";
    XlsxParts parts = oneSheetParts(sheetData, shared);
    // The relationship still says sharedStrings.xml, so the part must be found despite the
    // different case.
    parts.last().first = QStringLiteral("xl/SharedStrings.xml");  // as some programs spell it
    const XlsxWorkbook workbook = readXlsxBytes(zipParts(parts));
    ASSERT_EQ(workbook.sheets.size(), 1);
    const XlsxSheet& sheet = workbook.sheets.first();
    EXPECT_EQ(sheet.name(), QStringLiteral("Лист1"));
    const struct {
        int row, column;
        const char* text;
    } expected[] = {
        {0, 0, "общая"},       {0, 2, "жир обычный"}, {2, 0, "42"},         {2, 1, "1.5"},     {2, 2, "0.1"},
        {2, 3, "79001234567"}, {2, 4, "0.001"},       {2, 5, "0"},          {3, 0, "TRUE"},    {3, 1, "FALSE"},
        {3, 2, "#DIV/0!"},     {3, 3, "общая!"},      {6, 1, "встроенная"}, {6, 2, "богатая"}, {6, 3, ""},
    };
    for (const auto& cell : expected) {
        EXPECT_TRUE(sheet.hasCell(cell.row, cell.column)) << cell.row << "," << cell.column;
        EXPECT_EQ(sheet.text(cell.row, cell.column), QString::fromUtf8(cell.text)) << cell.row << "," << cell.column;
    }
    // Row 2 was never written, and rowCount is 7 because the last row is 7.
    EXPECT_FALSE(sheet.hasCell(1, 0));
    EXPECT_EQ(sheet.rowCount(), 7);
}

TEST(XlsxReader, RefusesWhatIsNotAWorkbookOrIsDamaged) {
    XlsxParts withoutWorkbook = oneSheetParts("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>");
    // Index 1 is xl/workbook.xml, so this package has no workbook part and counts as not a
    // workbook.
    withoutWorkbook.removeAt(1);
    const QString notWorkbook = QStringLiteral("Файл не является книгой Excel (.xlsx)");
    const QString damaged = QStringLiteral("Книга Excel повреждена: ");
    // In order: no bytes, a zip signature followed by junk, a zip holding only a.txt, the package
    // without its workbook, an unclosed c element, shared index 3 with one string, a reference
    // starting with digits, A2 inside row 1, row 0, and XFE1, one column past XFD, the last column
    // the format allows.
    const struct {
        QByteArray bytes;
        QString messageStart;
    } cases[] = {
        {QByteArray(), notWorkbook},
        {QByteArray("PK\x03\x04 not really"), notWorkbook},
        {zipParts({{QStringLiteral("a.txt"), "text"}}), notWorkbook},
        {zipParts(withoutWorkbook), notWorkbook},
        {zipParts(oneSheetParts("<row r=\"1\"><c r=\"A1\"><v>1</v></row>")), damaged + QStringLiteral("ошибка XML")},
        {zipParts(oneSheetParts("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>3</v></c></row>", "<si><t>x</t></si>")),
         damaged + QStringLiteral("лист «Лист1» ссылается на несуществующую строку")},
        {zipParts(oneSheetParts("<row r=\"1\"><c r=\"1A\"><v>1</v></c></row>")),
         damaged + QStringLiteral("неверная ссылка на ячейку «1A»")},
        {zipParts(oneSheetParts("<row r=\"1\"><c r=\"A2\"><v>1</v></c></row>")),
         damaged + QStringLiteral("неверная ссылка на ячейку «A2»")},
        {zipParts(oneSheetParts("<row r=\"0\"/>")), damaged + QStringLiteral("неверный номер строки «0»")},
        {zipParts(oneSheetParts("<row r=\"1\"><c r=\"XFE1\"><v>1</v></c></row>")),
         damaged + QStringLiteral("неверная ссылка на ячейку «XFE1»")},
    };
    // Only the start is compared, since damage messages carry details; the full text is printed on
    // failure.
    for (const auto& oneCase : cases)
        EXPECT_TRUE(readError(oneCase.bytes).startsWith(oneCase.messageStart))
            << readError(oneCase.bytes).toStdString();
}

// Text that is not Unicode is refused with its place named, not as a part that does not parse; the rest of a part
// reads as it is, whatever chunk a character's bytes fall into.
TEST(XlsxReader, RefusesTextsThatAreNotUnicodeWithTheirPlace) {
    // Like cell in the notepad test, but the text is a byte array, so it can hold bytes that are
    // not UTF-8.
    const auto inlineCell = [](const char* reference, const QByteArray& text) {
        return QByteArray("<c r=\"") + reference + "\" t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
    };
    const QString damaged = QStringLiteral("Книга Excel повреждена: ");
    const QString notUtf8 = QStringLiteral("текст не в кодировке UTF-8");
    XlsxParts badSheetName = oneSheetParts("<row r=\"1\">" + inlineCell("A1", "x") + "</row>");
    // The sheet name gains a trailing byte that makes it invalid UTF-8; the error names the sheet
    // by its number.
    for (auto& [name, bytes] : badSheetName) bytes.replace("name=\"Лист1\"", "name=\"Лист\xD0\"");
    // The error names the cell: B2 for a bad byte between valid text, A3 for a bad shared string
    // it uses rather than the shared strings part, A1 for a sequence cut off at the text's end and
    // for a lone escaped surrogate, while an escaped surrogate pair reads.
    const struct {
        QByteArray bytes;
        QString message;
    } cases[] = {
        {zipParts(oneSheetParts("<row r=\"2\">" + inlineCell("A2", "ok") +
                                inlineCell("B2",
                                           "ab\xFF"
                                           "cd") +
                                "</row>")),
         damaged + QStringLiteral("ячейка B2 листа «Лист1»: ") + notUtf8},
        {zipParts(oneSheetParts("<row r=\"3\"><c r=\"A3\" t=\"s\"><v>1</v></c></row>",
                                "<si><t>ok</t></si><si><t>\xED\xA0\x80</t></si>")),
         damaged + QStringLiteral("ячейка A3 листа «Лист1»: ") + notUtf8},
        {zipParts(oneSheetParts("<row r=\"1\">" + inlineCell("A1", "\xE2\x82") + "</row>")),
         damaged + QStringLiteral("ячейка A1 листа «Лист1»: ") + notUtf8},
        {zipParts(oneSheetParts("<row r=\"1\">" + inlineCell("A1", "_xD800_") + "</row>")),
         damaged + QStringLiteral("ячейка A1 листа «Лист1»: половина суррогатной пары в тексте")},
        {zipParts(badSheetName), damaged + QStringLiteral("имя листа №1: ") + notUtf8},
        {zipParts(oneSheetParts("<row r=\"1\">" + inlineCell("A1", "_xD83D__xDE00_") + "</row>")),
         QStringLiteral("(read)")},
    };
    for (const auto& oneCase : cases) EXPECT_EQ(readError(oneCase.bytes).toStdString(), oneCase.message.toStdString());

    // Each euro sign is three UTF-8 bytes, so 20000 of them make 60000 bytes; the prefixes of
    // zero, one and two bytes shift A1's length, so B1's characters meet every alignment against
    // the reader's chunks.
    const QByteArray euros = QString(20000, QChar(0x20AC)).toUtf8();
    for (const char* shift : {"", "a", "ab"}) {
        const XlsxWorkbook workbook = readXlsxBytes(zipParts(
            oneSheetParts("<row r=\"1\">" + inlineCell("A1", shift + euros) + inlineCell("B1", euros) + "</row>")));
        EXPECT_EQ(workbook.sheets.first().text(0, 1), QString::fromUtf8(euros)) << shift;
    }
}

// Entity expansion is where XML bombs live; the format has no document type declarations at all.
TEST(XlsxReader, RefusesDocumentTypeDeclarations) {
    // Only the sheet part, index 3, gains the declaration; &b; would expand to 100 characters, and
    // the read must fail at the DTD instead.
    XlsxParts parts = oneSheetParts("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>&b;</t></is></c></row>");
    parts[3].second.replace("<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
                            "<?xml version=\"1.0\"?><!DOCTYPE worksheet [<!ENTITY a \"aaaaaaaaaa\">"
                            "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]>");
    EXPECT_TRUE(readError(zipParts(parts)).startsWith(QStringLiteral("Книга Excel повреждена: DTD")));
}

// A cell holds 32767 characters however its text is spelled; past that the cell is named.
TEST(XlsxReader, RefusesTextsLongerThanACellHolds) {
    // The text goes into C2 of row 2, the cell the message then names.
    const auto inlineCell = [](const QByteArray& text) {
        return zipParts(
            oneSheetParts("<row r=\"2\"><c r=\"C2\" t=\"inlineStr\"><is><t>" + text + "</t></is></c></row>"));
    };
    const QString overCell =
        QStringLiteral("Книга Excel слишком велика: в ячейке C2 листа «Лист1» больше 32767 символов");
    // 32767 plain or escaped characters read; 32768 fail, whether plain, escaped at seven bytes
    // each, or a numeric value's digits; the second shared string, two runs of 20000, fails at
    // 40000 characters with its number and part named.
    const struct {
        QByteArray bytes;
        QString error;
    } cases[] = {
        {inlineCell(QByteArray(32767, 'x')), QStringLiteral("(read)")},
        // Each _x0041_ is one character.
        {inlineCell(QByteArray("_x0041_").repeated(32767)), QStringLiteral("(read)")},
        {inlineCell(QByteArray(32768, 'x')), overCell},
        {inlineCell(QByteArray("_x0041_").repeated(32768)), overCell},
        {zipParts(oneSheetParts("<row r=\"2\"><c r=\"C2\"><v>" + QByteArray(32768, '1') + "</v></c></row>")), overCell},
        {zipParts(oneSheetParts("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>1</v></c></row>",
                                "<si><t>x</t></si><si><r><t>" + QByteArray(20000, 'x') + "</t></r><r><t>" +
                                    QByteArray(20000, 'x') + "</t></r></si>")),
         QStringLiteral(
             "Книга Excel слишком велика: в общей строке №2 (часть xl/sharedStrings.xml) больше 32767 символов")},
    };
    for (const auto& oneCase : cases) EXPECT_EQ(readError(oneCase.bytes), oneCase.error);
    // C2 is row 1, column 2, and the escaped case decodes to 32767 letters A.
    EXPECT_EQ(readXlsxBytes(cases[1].bytes).sheets.first().text(1, 2), QString(32767, QLatin1Char('A')));

    // 1 << 20 is 1048576 bytes; one byte more is refused by size alone, before the bytes are read
    // as a zip, and the message states the limit in MiB.
    XlsxLimits small;
    small.maxFileBytes = 1 << 20;
    EXPECT_EQ(readError(QByteArray(small.maxFileBytes + 1, 'P'), small),
              QStringLiteral("Книга Excel слишком велика: файл больше 1 МиБ"));
}

TEST(XlsxReader, RefusesSheetsPastTheirLimits) {
    QByteArray manyCells;
    // 2001 rows of two cells make 4002 cells, one past maxCells of 4001; the default limit accepts
    // them all.
    for (int row = 1; row <= 2001; ++row)
        manyCells +=
            QStringLiteral("<row r=\"%1\"><c r=\"A%1\"><v>1</v></c><c r=\"B%1\"><v>2</v></c></row>").arg(row).toUtf8();
    XlsxLimits limits;
    limits.maxCells = 4001;
    EXPECT_EQ(readError(zipParts(oneSheetParts(manyCells)), limits),
              QStringLiteral("Книга Excel слишком велика: больше 4001 ячейки"));
    EXPECT_EQ(readError(zipParts(oneSheetParts(manyCells))), QStringLiteral("(read)"));

    // Row 100001 alone is past the 100000-row limit, even with no cells; row 100000 still reads.
    EXPECT_EQ(readError(zipParts(oneSheetParts("<row r=\"100001\"/>"))),
              QStringLiteral("Книга Excel слишком велика: в листе «Лист1» больше 100000 строк"));
    EXPECT_EQ(readError(zipParts(oneSheetParts("<row r=\"100000\"/>"))), QStringLiteral("(read)"));
}

}  // namespace
