// SPDX-License-Identifier: GPL-3.0-or-later
#include "notepad/workbook/notepad_workbook_flows.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <map>

#include "device_fixture.h"
#include "hostile_workbooks.h"
#include "notepad/workbook/notepad_workbook.h"
#include "xlsx_parts.h"

namespace {

// The scripted dialogs with pickers that answer the path a test gives, or nothing for a cancelled dialog.
class PickingInteraction : public ScriptedInteraction {
public:
    // std::nullopt stands for a cancelled picker; a path is returned as if the user had chosen it.
    std::optional<QString> chosenPath;
    // This holds the titles of every picker shown, open and save alike, in call order.
    QStringList titles;

    std::optional<QString> chooseOpenFile(const QString& title) override {
        titles.append(title);
        return chosenPath;
    }
    std::optional<QString> chooseSaveFile(const QString& title, const QString& suggestedPath) override {
        titles.append(title);
        // The check runs inside the call, so a wrong suggested name fails the test that opened the
        // picker.
        EXPECT_EQ(suggestedPath, QStringLiteral("virelnx_note.xlsx")) << "proposed in the last folder used";
        return chosenPath;
    }
};

// One table with one record holding a text field and a secret field, so both column types go
// through export and import.
Notepad sampleNotepad(NotepadPolicyMode policy = NotepadPolicyMode::ModePolicyPIN) {
    Notepad notepad;
    notepad.policy = policy;
    notepad.tables = {NotepadTable{
        QStringLiteral("Сайты"),
        {NotepadRecord{
            {NotepadRecordField(QStringLiteral("Название"), QStringLiteral("Почта"), NotepadColumnType::TypeText),
             NotepadRecordField(QStringLiteral("Пароль"), QStringLiteral("p@ss"), NotepadColumnType::TypeSecret)}}}}};
    return notepad;
}

class NotepadWorkbookFlows : public DeviceFixture {
protected:
    QString path(const QString& name) const { return m_folder.filePath(name); }

    QTemporaryDir m_folder;
    PickingInteraction m_picking;
    // A card context whose dialogs and pickers are m_picking, so tests can script paths and see
    // the picker titles.
    CardContext m_pickingContext{m_picking, m_picking, m_reader, m_groups, [](int) {}};
};

TEST_F(NotepadWorkbookFlows, ExportAsksForTheNotepadsSecretAgain) {
    for (const auto policy : {NotepadPolicyMode::ModePolicyPIN, NotepadPolicyMode::ModePolicyNote}) {
        // The PIN policy prompts for the PIN, while the notepad policy prompts for the notepad
        // password, here "note".
        const bool notePassword = policy == NotepadPolicyMode::ModePolicyNote;
        const Notepad notepad = sampleNotepad(policy);
        const QString target = path(notePassword ? QStringLiteral("note.xlsx") : QStringLiteral("pin.xlsx"));
        m_picking.chosenPath = target;
        m_picking.expectPasswordPrompt(notePassword ? PasMode::ModePasNote : PasMode::ModePIN,
                                       {notePassword ? QStringLiteral("note") : testPin});
        EXPECT_TRUE(callExportNote(m_pickingContext, notepad));
        // Reading the written file back must give the same records.
        EXPECT_EQ(importWorkbook(target).first().records, notepad.tables.first().records);
        EXPECT_EQ(m_picking.shownOfKind(QStringLiteral("snackbar")).last().text,
                  QStringLiteral("Блокнот успешно экспортирован"));
        // The progress indicator must be closed again once the export has finished.
        EXPECT_FALSE(m_picking.progressOpen());
        m_picking.expectAllShown();
    }
    // The export asked for a file once per policy, both times under the same title.
    EXPECT_EQ(m_picking.titles, (QStringList{QStringLiteral("Экспорт Блокнота"), QStringLiteral("Экспорт Блокнота")}));

    // A cancelled prompt asks for no file.
    m_picking.expectPasswordPrompt(PasMode::ModePIN, {});
    EXPECT_FALSE(callExportNote(m_pickingContext, sampleNotepad()));
    // The count is still 2, so no save picker was opened after the prompt was cancelled.
    EXPECT_EQ(m_picking.titles.size(), 2);
    m_picking.expectAllShown();
}

TEST_F(NotepadWorkbookFlows, ExportReplacesAnExistingFileOnlyAfterTheUsersYes) {
    const QString target = path(QStringLiteral("taken.xlsx"));
    // Cancel is tried first and OK second. The file is rewritten with "earlier" at the start of
    // each round, so every round starts from an existing file.
    for (const QString& answer : {Interaction::answerCancel, Interaction::answerOk}) {
        SCOPED_TRACE(answer.toStdString());
        QFile taken(target);
        ASSERT_TRUE(taken.open(QIODevice::WriteOnly | QIODevice::Truncate));
        taken.write("earlier");
        taken.close();
        m_picking.chosenPath = target;
        m_picking.expectPasswordPrompt(PasMode::ModePIN, {testPin});
        m_picking.expectMessage(QStringLiteral("Предупреждение"),
                                QStringLiteral("Файл %1 уже существует. Заменить его?").arg(target), answer);
        // The export succeeds only when the user agrees to replace the file.
        EXPECT_EQ(callExportNote(m_pickingContext, sampleNotepad()), answer == Interaction::answerOk);
        m_picking.expectAllShown();
        ASSERT_TRUE(taken.open(QIODevice::ReadOnly));
        // The old content survives only when the user cancelled.
        EXPECT_EQ(taken.readAll() == "earlier", answer == Interaction::answerCancel);
    }
}

TEST_F(NotepadWorkbookFlows, ImportReplacesTheTablesAndMarksTheNotepadModified) {
    Notepad source = sampleNotepad();
    // A second table with no records checks that empty tables survive the round trip too.
    source.tables.append(NotepadTable{QStringLiteral("Вторая"), {}});
    exportWorkbook(source, path(QStringLiteral("in.xlsx")));
    Notepad notepad;
    notepad.tables = {NotepadTable{QStringLiteral("Старая"), {}}};

    // A cancelled picker makes the import return false without showing anything.
    m_picking.chosenPath = std::nullopt;
    EXPECT_FALSE(callImportNote(m_pickingContext, notepad));
    EXPECT_TRUE(m_picking.shown().isEmpty());

    m_picking.chosenPath = path(QStringLiteral("in.xlsx"));
    EXPECT_TRUE(callImportNote(m_pickingContext, notepad));
    // A successful import replaces the old table outright rather than adding to it.
    EXPECT_EQ(notepad.tables, source.tables);
    EXPECT_TRUE(notepad.modified);
    EXPECT_EQ(m_picking.shownOfKind(QStringLiteral("snackbar")).last().text,
              QStringLiteral("Блокнот успешно импортирован"));
    EXPECT_FALSE(m_picking.progressOpen());
    // Each import asked for a file once, under the same title.
    EXPECT_EQ(m_picking.titles, (QStringList{QStringLiteral("Импорт Блокнота"), QStringLiteral("Импорт Блокнота")}));
}

// Whatever makes the import fail, the notepad is as it was, and the user reads why.
TEST_F(NotepadWorkbookFlows, AFailedImportLeavesTheNotepadUnchanged) {
    // The lambda writes the bytes into the test folder and returns the full path. The file is
    // closed when the QFile goes out of scope at the end of the lambda.
    const auto write = [this](const QString& name, const QByteArray& bytes) {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };
    // A sheet whose row 3 makes the import report a wrong field type, as the expected message
    // states.
    QByteArray secondSheetBad =
        "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>x</t></is></c></row>"
        "<row r=\"3\"><c r=\"A3\" t=\"inlineStr\"><is><t>Число</t></is></c></row>";
    const struct {
        QString file;
        QString message;
    } cases[] = {
        {write(QStringLiteral("text.xlsx"), "просто текст"), QStringLiteral("Файл не является книгой Excel (.xlsx)")},
        {write(QStringLiteral("type.xlsx"), zipParts(oneSheetParts(secondSheetBad))),
         QStringLiteral("Неверный тип поля")},
        {path(QStringLiteral("missing.xlsx")),
         QStringLiteral("Файл не найден: ") + path(QStringLiteral("missing.xlsx"))},
    };
    const Notepad original = sampleNotepad();
    for (const auto& oneCase : cases) {
        // Each case starts from a fresh sample, so a change made by an earlier case cannot hide.
        Notepad notepad = sampleNotepad();
        m_picking.chosenPath = oneCase.file;
        m_picking.expectMessage(QStringLiteral("Ошибка"), oneCase.message);
        EXPECT_FALSE(callImportNote(m_pickingContext, notepad)) << oneCase.file.toStdString();
        EXPECT_EQ(notepad.tables, original.tables);
        EXPECT_FALSE(notepad.modified);
        EXPECT_FALSE(m_picking.progressOpen());
        m_picking.expectAllShown();
    }
}

// Each is refused by what it is, with the cause named, before the notepad, a prompt or the device is touched.
TEST_F(NotepadWorkbookFlows, HostileWorkbooksAreRefusedWithTheirCause) {
    const QString tooLarge = QStringLiteral("Книга Excel слишком велика: ");
    const QString tooComplex = QStringLiteral("Книга Excel слишком сложна: ");
    const QString sheetPart = QStringLiteral("в части xl/worksheets/sheet1.xml ");
    const QString tableTooLong =
        QStringLiteral("Книга Excel не помещается в Блокнот: таблица «Лист1» занимает больше 65535 байт");
    const QString nothingToImport =
        QStringLiteral("В книге Excel нет ни одного листа с таблицей: импортировать нечего");
    // Maps each kind's name to the size passed to make and the message expected. The sizes are
    // picked to cross one limit each: for example, one long text gets 1 MiB + 1 against the
    // 1048576-byte limit. Kinds that ignore the size get 0.
    const std::map<std::string, std::pair<qsizetype, QString>> expected = {
        {"unclosed tags", {1024, tooComplex + sheetPart + QStringLiteral("элементы вложены глубже 64 уровней")}},
        {"nested tags", {1024, tooComplex + sheetPart + QStringLiteral("элементы вложены глубже 64 уровней")}},
        {"a shared string longer than a cell in many cells",
         {1024, tooLarge + QStringLiteral("в общей строке №1 (часть xl/sharedStrings.xml) больше 32767 символов")}},
        {"a shared string of 30000 characters in many cells", {1024, tableTooLong}},
        {"many rows of records", {1200000, tableTooLong}},
        {"records with a field in the last column", {1 << 20, tableTooLong}},
        {"no sheets", {0, nothingToImport}},
        {"a chart sheet only", {0, nothingToImport}},
        {"one element with many attributes",
         {1024, tooComplex + sheetPart + QStringLiteral("у элемента больше 64 атрибутов")}},
        {"one long text", {(1 << 20) + 1, tooLarge + sheetPart + QStringLiteral("текст или тег длиннее 1048576 байт")}},
        {"many elements",
         {4000100, tooLarge + QStringLiteral("больше 1000000 элементов XML (часть xl/worksheets/sheet1.xml)")}},
        {"many shared strings of 30000 characters",
         {1300000, tooLarge + QStringLiteral("тексты в ней длиннее 1048576 символов (часть xl/sharedStrings.xml)")}},
        {"a part that unpacks to 32 MiB", {0, tooLarge + QStringLiteral("в распакованном виде больше 16 МиБ")}},
        {"many parts", {1100000, tooLarge + QStringLiteral("в архиве больше 10000 частей")}},
    };
    // Every kind must have an entry; expected.at below would throw for a name with none.
    ASSERT_EQ(expected.size(), static_cast<size_t>(hostileWorkbooks().size()));
    const Notepad original = sampleNotepad();
    for (const HostileWorkbook& kind : hostileWorkbooks()) {
        SCOPED_TRACE(kind.name);
        const auto& [bytes, message] = expected.at(kind.name);
        const QString file = path(QStringLiteral("hostile.xlsx"));
        QFile hostile(file);
        // The same file is reused for each kind and truncated every time.
        ASSERT_TRUE(hostile.open(QIODevice::WriteOnly | QIODevice::Truncate));
        hostile.write(kind.make(bytes));
        hostile.close();
        Notepad notepad = sampleNotepad();
        m_picking.chosenPath = file;
        m_picking.expectMessage(QStringLiteral("Ошибка"), message);
        EXPECT_FALSE(callImportNote(m_pickingContext, notepad));
        m_picking.expectAllShown();
        EXPECT_EQ(notepad.tables, original.tables);
        EXPECT_FALSE(notepad.modified);
    }
    // No kind made any call to the device.
    EXPECT_TRUE(m_device.calls().empty());
}

// The device's slot is the last bound: a workbook whose notepad it could not hold is not taken either.
TEST_F(NotepadWorkbookFlows, ImportRefusesTablesTheDeviceCouldNotHold) {
    const Notepad source = sampleNotepad();
    exportWorkbook(source, path(QStringLiteral("in.xlsx")));
    Notepad notepad;
    // A 40-byte slot is far too small for the sample, so the import's size check must refuse it.
    notepad.slotSize = 40;
    m_picking.chosenPath = path(QStringLiteral("in.xlsx"));
    Notepad imported = notepad;
    imported.tables = source.tables;
    // The expected size is the stored copy of a notepad that already holds the imported tables,
    // the same figure the message reports.
    const int storedSize = imported.storedCopy().size();
    m_picking.expectMessage(
        QStringLiteral("Ошибка"),
        QStringLiteral("Блокнот слишком велик для сохранения на носитель: в сжатом виде %1 байт, на "
                       "носителе для него 40 байт")
            .arg(storedSize));
    EXPECT_FALSE(callImportNote(m_pickingContext, notepad));
    m_picking.expectAllShown();
    // The refused import leaves the notepad's tables empty, as they were before.
    EXPECT_TRUE(notepad.tables.isEmpty());

    // A slot exactly the size of the stored copy is enough, so the same import now succeeds.
    notepad.slotSize = storedSize;
    EXPECT_TRUE(callImportNote(m_pickingContext, notepad));
    EXPECT_EQ(notepad.tables, source.tables);
}

}  // namespace
