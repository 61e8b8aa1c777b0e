// SPDX-License-Identifier: GPL-3.0-or-later
#include "notepad/workbook/notepad_workbook.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include "xlsx_parts.h"

namespace {

using Type = NotepadColumnType;

// Builds a record from its fields in the order given; the first field is the one the workbook
// treats as the record's title, as the export and import tests below expect.
NotepadRecord record(std::initializer_list<NotepadRecordField> fields) { return NotepadRecord{QList(fields)}; }

// Shorthand for a named table; with an empty record list the table still exports as a sheet, only
// with no blocks on it.
NotepadTable table(const QString& name, std::initializer_list<NotepadRecord> records) {
    return NotepadTable{name, QList(records)};
}

// Only the tables are set; every other Notepad member keeps its default value.
Notepad notepadWith(std::initializer_list<NotepadTable> tables) {
    Notepad notepad;
    notepad.tables = QList(tables);
    return notepad;
}

// The Part's template record, filled in.
NotepadRecord mailRecord() {
    // Four fields, one of each type: the first becomes the block title, the other three become
    // columns A to C, and the comment's newline checks that a value keeps its line break.
    return record({{QStringLiteral("Название"), QStringLiteral("Почта"), Type::TypeText},
                   {QStringLiteral("Комментарий"), QStringLiteral("рабочая\nвторая строка"), Type::TypeText},
                   {QStringLiteral("Ссылка"), QStringLiteral("https://mail.example"), Type::TypeURL},
                   {QStringLiteral("Скрытая информация"), QStringLiteral("p@ss"), Type::TypeSecret}});
}

// Runs the oracle script under the configured Python with a command and a workbook path, allowing
// up to 60 seconds; a non-zero exit prints the script's standard error. The checks are EXPECTs, so
// the test goes on, and output that is not a JSON object gives an empty object, which then fails
// the later size checks.
QJsonObject runOracle(const QString& command, const QString& path) {
    QProcess oracle;
    oracle.start(QStringLiteral(OPENPYXL_PYTHON), {QStringLiteral(OPENPYXL_ORACLE), command, path});
    EXPECT_TRUE(oracle.waitForFinished(60000));
    EXPECT_EQ(oracle.exitCode(), 0) << oracle.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(oracle.readAllStandardOutput()).object();
}

// An inline-string cell at the given reference; the text goes in unescaped, so callers must pass
// text that is already valid XML content.
QByteArray cell(const char* reference, const char* text) {
    return QByteArray("<c r=\"") + reference + "\" t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
}

// Reads raw workbook bytes and converts them to tables, returning the WorkbookError text, or
// "(imported)" when both steps succeed; any other exception type escapes and fails the test.
QString importError(const QByteArray& workbook) {
    try {
        tablesFromWorkbook(readXlsxBytes(workbook));
    } catch (const WorkbookError& error) {
        return error.text();
    }
    return QStringLiteral("(imported)");
}

// Gives each test its own temporary folder, removed with the fixture, so files written by one test
// never meet another's.
class NotepadWorkbook : public ::testing::Test {
protected:
    // A name may include subfolders that do not exist yet; the export test relies on
    // exportWorkbook creating them.
    QString path(const QString& name = QStringLiteral("note.xlsx")) const { return m_folder.filePath(name); }

    QTemporaryDir m_folder;
};

// Each record takes five rows (title, field names, type labels, values, then a blank row), so the
// three records start at rows 1, 6 and 11 even though the second block fills only its title row.
TEST_F(NotepadWorkbook, ExportLaysOutBlocksAndStylesAsAnotherProgramReadsThem) {
    const Notepad notepad = notepadWith({table(
        QStringLiteral("A"),
        {mailRecord(), record({{QStringLiteral("Комментарий"), QStringLiteral("только заголовок"), Type::TypeText}}),
         record({{QStringLiteral("Название"), QStringLiteral("два поля"), Type::TypeText},
                 {QStringLiteral("ПИН"), QStringLiteral("0042"), Type::TypeSecret}})})});
    exportWorkbook(notepad, path());

    // The oracle's dump command reports each sheet's name, merged ranges and cells with their
    // styles; one table must give exactly one sheet.
    const QJsonArray sheets = runOracle(QStringLiteral("dump"), path()).value(QStringLiteral("sheets")).toArray();
    ASSERT_EQ(sheets.size(), 1);
    const QJsonObject sheet = sheets.at(0).toObject();
    EXPECT_EQ(sheet.value(QStringLiteral("name")).toString(), QStringLiteral("A"));
    // A title over one column or none is not merged.
    EXPECT_EQ(sheet.value(QStringLiteral("merges")).toArray(), QJsonArray({QStringLiteral("A1:C1")}));

    // The four row roles of a block; each one decides the expected bold, italic, centring and
    // colour below.
    enum Style { title, names, types, values };
    // Cells in the order the dump lists them: row 1 holds the title merged over the three columns
    // of the remaining fields, rows 2 to 4 the names, the type labels (Текст, Ссылка, Скрытое for
    // text, URL and secret) and the values; the one-field record gives a lone title at A6, and the
    // last block a single column from A11 to A14.
    const struct {
        const char* reference;
        const char* text;
        Style style;
    } expected[] = {
        {"A1", "Почта", title},
        {"A2", "Комментарий", names},
        {"B2", "Ссылка", names},
        {"C2", "Скрытая информация", names},
        {"A3", "Текст", types},
        {"B3", "Ссылка", types},
        {"C3", "Скрытое", types},
        {"A4", "рабочая\nвторая строка", values},
        {"B4", "https://mail.example", values},
        {"C4", "p@ss", values},
        {"A6", "только заголовок", title},
        {"A11", "два поля", title},
        {"A12", "ПИН", names},
        {"A13", "Скрытое", types},
        {"A14", "0042", values},
    };
    const QJsonArray cells = sheet.value(QStringLiteral("cells")).toArray();
    // Checked first, so the loop below never indexes past the expected table.
    ASSERT_EQ(cells.size(), int(std::size(expected)));
    for (int index = 0; index < cells.size(); ++index) {
        const QJsonObject cell = cells.at(index).toObject();
        const auto& want = expected[index];
        SCOPED_TRACE(want.reference);
        EXPECT_EQ(cell.value(QStringLiteral("ref")).toString(), QLatin1String(want.reference));
        EXPECT_EQ(cell.value(QStringLiteral("value")).toString(), QString::fromUtf8(want.text));
        EXPECT_EQ(cell.value(QStringLiteral("type")).toString(), QStringLiteral("s"));  // text, even "0042"
        // Every cell, whatever its role, is expected in Calibri with wrapping on.
        EXPECT_EQ(cell.value(QStringLiteral("font")).toString(), QStringLiteral("Calibri"));
        EXPECT_TRUE(cell.value(QStringLiteral("wrapped")).toBool());
        // Title and names rows are bold, only type labels are italic, and only titles are centred
        // and carry the colour FF0000FF; every other cell reports no colour, as an empty string.
        EXPECT_EQ(cell.value(QStringLiteral("bold")).toBool(), want.style == title || want.style == names);
        EXPECT_EQ(cell.value(QStringLiteral("italic")).toBool(), want.style == types);
        EXPECT_EQ(cell.value(QStringLiteral("centred")).toBool(), want.style == title);
        EXPECT_EQ(cell.value(QStringLiteral("color")).toString(),
                  want.style == title ? QStringLiteral("FF0000FF") : QString());
    }
}

TEST_F(NotepadWorkbook, SheetNamesAreValidAndDistinct) {
    const QString longName = QStringLiteral("Очень длинное название таблицы, длиннее тридцати одного");
    const QList<NotepadTable> tables = {
        table(QStringLiteral("Почта"), {}),
        table(QStringLiteral("почта"), {}),
        table(QStringLiteral("a/b:c*d?[e]\\"), {}),
        table(QString(), {}),
        table(longName, {}),
        table(longName + QStringLiteral("!"), {}),
        table(QStringLiteral("'кавычки'"), {}),
    };
    // Worked case: the long name plus "!" cuts to the same 31 characters as the long name, so it
    // clashes and is cut to 27 characters plus " (2)", again 31 in total.
    const QStringList expected = {
        QStringLiteral("Почта"),     QStringLiteral("почта (2)"), QStringLiteral("a_b_c_d__e__"),
        QStringLiteral("Таблица"),   longName.left(31),           longName.left(27) + QStringLiteral(" (2)"),
        QStringLiteral("_кавычки_"),
    };
    EXPECT_EQ(sheetNamesFor(tables), expected);

    // The workbook takes them all, another program reads them back, and an import restores the tables' own names.
    Notepad notepad;
    notepad.tables = tables;
    // The oracle must read back exactly the derived names, so the workbook accepts every one of
    // them.
    exportWorkbook(notepad, path());
    QStringList read;
    for (const auto sheet : runOracle(QStringLiteral("dump"), path()).value(QStringLiteral("sheets")).toArray())
        read.append(sheet.toObject().value(QStringLiteral("name")).toString());
    EXPECT_EQ(read, expected);
    // On import only the empty table name differs from the original, coming back as "Таблица",
    // which is why the expectation substitutes it.
    QStringList imported;
    for (const NotepadTable& table : importWorkbook(path())) imported.append(table.name);
    QStringList original;
    for (const NotepadTable& table : tables)
        original.append(table.name.isEmpty() ? QStringLiteral("Таблица") : table.name);
    EXPECT_EQ(imported, original);
}

// Everything the export writes comes back: only the first field is renamed "Название" and typed as text.
TEST_F(NotepadWorkbook, ImportTakesBackEverythingTheExportWrote) {
    // 600 characters plus a slash cannot serve as a sheet name as they stand, yet the import must
    // return the table's name whole.
    const QString hugeName = QString(600, QChar(u'я')) + QStringLiteral("/конец");
    // The records cover a first field with another name and type, fields with no name, no value or
    // neither, a value with CR, LF, tab, U+FFFF, NUL and the literal text _x0041_, a lone title
    // and an empty title; the middle table has no records and a name holding U+FFFE and _x0041_.
    const Notepad notepad = notepadWith({
        table(QStringLiteral("Сайты"),
              {mailRecord(),
               record({{QStringLiteral("Комментарий"), QStringLiteral("первое поле не «Название»"), Type::TypeURL},
                       {QString(), QStringLiteral("поле без имени"), Type::TypeSecret},
                       {QStringLiteral("пустое"), QString(), Type::TypeText},
                       {QString(), QString(), Type::TypeURL}}),
               record({{QStringLiteral("Название"), QString(), Type::TypeText},
                       {QStringLiteral("без заголовка"), QStringLiteral("_x0041_ \r\n\t\uFFFF") + QChar(u'\0'),
                        Type::TypeText}}),
               record({{QStringLiteral("Название"), QStringLiteral("только заголовок"), Type::TypeText}}),
               record({{QStringLiteral("Название"), QString(), Type::TypeText}})}),
        table(QStringLiteral("Пустая\uFFFE_x0041_"), {}),
        table(hugeName, {record({{QStringLiteral("Название"), QStringLiteral("x"), Type::TypeText}})}),
    });
    exportWorkbook(notepad, path());

    // The expectation is the notepad itself with each record's first field normalised; the middle
    // table has no records, so it stays as it was.
    QList<NotepadTable> expected = notepad.tables;
    for (NotepadTable& table : expected) {
        for (NotepadRecord& record : table.records) {
            record.fields.first().name = QStringLiteral("Название");
            record.fields.first().type = Type::TypeText;
        }
    }
    // Whole tables are compared, so the order, names, types and values of every field must all
    // match.
    EXPECT_EQ(importWorkbook(path()), expected);
}

// The oracle's write command creates the file; the expectation shows its number and boolean
// arriving as the text "2.5" and "TRUE", a field with an empty value, a lone title, and a sheet
// with no blocks as an empty table.
TEST_F(NotepadWorkbook, ImportsAWorkbookAnotherProgramWrote) {
    runOracle(QStringLiteral("write"), path());
    const QList<NotepadTable> expected = {
        table(QStringLiteral("Почта"),
              {record({{QStringLiteral("Название"), QStringLiteral("Яндекс"), Type::TypeText},
                       {QStringLiteral("Логин"), QStringLiteral("ivan"), Type::TypeText},
                       {QStringLiteral("Сайт"), QStringLiteral("https://ya.ru"), Type::TypeURL},
                       {QStringLiteral("ПИН"), QStringLiteral("1234"), Type::TypeSecret}}),
               record({{QStringLiteral("Название"), QStringLiteral("2.5"), Type::TypeText},
                       {QStringLiteral("Флаг"), QStringLiteral("TRUE"), Type::TypeText},
                       {QStringLiteral("Пусто"), QString(), Type::TypeText}}),
               record({{QStringLiteral("Название"), QStringLiteral("Только заголовок"), Type::TypeText}})}),
        table(QStringLiteral("Пустая"), {}),
    };
    EXPECT_EQ(importWorkbook(path()), expected);
}

TEST_F(NotepadWorkbook, ImportRefusesBlocksThatAreNotRecords) {
    // Row 1 title reused by every case that should otherwise form a valid block. Worked rows: a
    // second block begins at row 6, so names at row 7 with row 6 empty fail the title check; a
    // type in A3 with A2 empty is still reported as a wrong type; lower-case "текст" is not a
    // valid label; an empty column B between fields in A and C still imports.
    const QByteArray title = "<row r=\"1\">" + cell("A1", "Запись") + "</row>";
    const struct {
        const char* what;
        QByteArray rows;
        QString message;
    } cases[] = {
        {"a names row without its title", "<row r=\"2\">" + cell("A2", "Имя") + "</row>",
         QStringLiteral("Ошибка заголовка записи")},
        {"a second block without its title",
         title + "<row r=\"7\">" + cell("A7", "Имя") + "</row><row r=\"8\">" + cell("A8", "Текст") + "</row>",
         QStringLiteral("Ошибка заголовка записи")},
        {"a name without a type",
         title + "<row r=\"2\">" + cell("A2", "Имя") + cell("B2", "Ещё") + "</row>" + "<row r=\"3\">" +
             cell("B3", "Текст") + "</row>",
         QStringLiteral("Не задан тип поля")},
        {"a last name without a type", title + "<row r=\"2\">" + cell("A2", "Имя") + "</row>",
         QStringLiteral("Не задан тип поля")},
        {"a value alone", title + "<row r=\"4\">" + cell("B4", "значение") + "</row>",
         QStringLiteral("Не задано название поля")},
        {"a lower-case type",
         title + "<row r=\"2\">" + cell("A2", "Имя") + "</row><row r=\"3\">" + cell("A3", "текст") + "</row>",
         QStringLiteral("Неверный тип поля")},
        {"an unknown type", title + "<row r=\"3\">" + cell("A3", "Число") + "</row>",
         QStringLiteral("Неверный тип поля")},
        {"a column left empty between fields",
         title + "<row r=\"2\">" + cell("A2", "Имя") + cell("C2", "Ещё") + "</row><row r=\"3\">" + cell("A3", "Текст") +
             cell("C3", "Ссылка") + "</row>",
         QStringLiteral("(imported)")},
    };
    // Each case is one sheet zipped with the default deflate packing; the case description is
    // added to any failure message.
    for (const auto& oneCase : cases)
        EXPECT_EQ(importError(zipParts(oneSheetParts(oneCase.rows))), oneCase.message) << oneCase.what;
}

// A cell may spell any character as _xHHHH_: values keep control characters, the lines of the notepad's lists do not.
TEST_F(NotepadWorkbook, TitlesAndTableNamesRefuseWhatAListLineCannotShow) {
    // Row 4 is the first block's values row, so its escaped control character and tab form a field
    // value, which is allowed to keep them.
    const QByteArray value = "<row r=\"2\">" + cell("A2", "Имя") + "</row><row r=\"3\">" + cell("A3", "Текст") +
                             "</row><row r=\"4\">" + cell("A4", "_x001B_[2J\t") + "</row>";
    const QList<NotepadTable> tables = tablesFromWorkbook(
        readXlsxBytes(zipParts(oneSheetParts("<row r=\"1\">" + cell("A1", "Запись") + "</row>" + value))));
    ASSERT_EQ(tables.size(), 1);
    ASSERT_EQ(tables.first().records.size(), 1);
    // Field 0 is the title, so field 1 is column A's value; the escapes decode to a real control
    // character and a real tab.
    EXPECT_EQ(tables.first().records.first().fields.at(1).value, QStringLiteral("\x1b[2J\t"));

    // The same valid first block followed by a second block whose title at A6 escapes control
    // characters; the message names both the cell and the sheet.
    const QString controlTitle =
        QStringLiteral("Название записи в ячейке A6 листа «Лист1»: содержит управляющий или невидимый символ");
    EXPECT_EQ(importError(zipParts(oneSheetParts("<row r=\"1\">" + cell("A1", "Запись") + "</row>" + value +
                                                 "<row r=\"6\">" + cell("A6", "_x001B_]0;x_x0007_") + "</row>"))),
              controlTitle);
    // A title made only of spaces is refused too, here in the first block at A1.
    EXPECT_EQ(importError(zipParts(oneSheetParts("<row r=\"1\">" + cell("A1", "  ") + "</row>"))),
              QStringLiteral("Название записи в ячейке A1 листа «Лист1»: не может состоять только из пробелов"));
    // Three sheet names a list line cannot show: an XML character reference for a newline, a
    // right-to-left override character, and spaces only; each is swapped into every part that
    // names Лист1, and only the start of the message is checked.
    for (const char* name : {"a&#10;b", "a\u202eb", "   "}) {
        XlsxParts parts = oneSheetParts("<row r=\"1\">" + cell("A1", "Запись") + "</row>");
        for (auto& [partName, bytes] : parts) bytes.replace("name=\"Лист1\"", QByteArray("name=\"") + name + "\"");
        EXPECT_TRUE(importError(zipParts(parts)).startsWith(QStringLiteral("Имя таблицы листа"))) << name;
    }
}

TEST_F(NotepadWorkbook, ExportReplacesOnlyACompleteWorkbook) {
    // Neither new nor new/folder exists yet; the export creates them, and the file then imports
    // back as one table.
    const QString target = path(QStringLiteral("new/folder/note.xlsx"));
    exportWorkbook(notepadWith({table(QStringLiteral("A"), {mailRecord()})}), target);
    EXPECT_EQ(importWorkbook(target).size(), 1);
    // Masking out the user bits leaves the owner bits: the file must be readable and writable by
    // its owner, with no group, other or execute bits.
    EXPECT_EQ(QFile::permissions(target) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    // A text no cell can hold fails the export half-way: the earlier file stays, and nothing is left beside it.
    const NotepadRecord tooLong = record({{QStringLiteral("Название"), QString(32768, QChar(u'x')), Type::TypeText}});
    try {
        exportWorkbook(notepadWith({table(QStringLiteral("B"), {tooLong})}), target);
        ADD_FAILURE() << "exported";
    } catch (const WorkbookError& error) {
        EXPECT_EQ(error.text(), QStringLiteral("Текст длиннее 32767 символов не помещается в ячейку книги Excel"));
    }
    // The earlier workbook with table A still imports, and the folder holds only note.xlsx, hidden
    // entries included, so no temporary file remains beside it.
    EXPECT_EQ(importWorkbook(target).first().name, QStringLiteral("A"));
    EXPECT_EQ(
        QDir(path(QStringLiteral("new/folder"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList{QStringLiteral("note.xlsx")});

    try {
        // A notepad with no tables is refused with its own message.
        exportWorkbook(Notepad(), target);
        ADD_FAILURE() << "exported";
    } catch (const WorkbookError& error) {
        EXPECT_EQ(error.text(), QStringLiteral("В Блокноте нет таблиц: экспортировать нечего"));
    }
}

}  // namespace
