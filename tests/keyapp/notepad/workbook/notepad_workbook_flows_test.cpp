#include "notepad/workbook/notepad_workbook_flows.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "device_fixture.h"
#include "notepad/workbook/notepad_workbook.h"
#include "xlsx_parts.h"

namespace {

// The scripted dialogs with pickers that answer the path a test gives, or nothing for a cancelled dialog.
class PickingInteraction : public ScriptedInteraction {
public:
    std::optional<QString> chosenPath;
    QStringList titles;

    std::optional<QString> chooseOpenFile(const QString& title) override {
        titles.append(title);
        return chosenPath;
    }
    std::optional<QString> chooseSaveFile(const QString& title, const QString& suggestedPath) override {
        titles.append(title);
        EXPECT_EQ(suggestedPath, QStringLiteral("virelnx_note.xlsx")) << "proposed in the last folder used";
        return chosenPath;
    }
};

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
    CardContext m_pickingContext{m_picking, m_picking, m_reader, m_groups, [](int) {}};
};

TEST_F(NotepadWorkbookFlows, ExportAsksForTheNotepadsSecretAgain) {
    for (const auto policy : {NotepadPolicyMode::ModePolicyPIN, NotepadPolicyMode::ModePolicyNote}) {
        const bool notePassword = policy == NotepadPolicyMode::ModePolicyNote;
        const Notepad notepad = sampleNotepad(policy);
        const QString target = path(notePassword ? QStringLiteral("note.xlsx") : QStringLiteral("pin.xlsx"));
        m_picking.chosenPath = target;
        m_picking.expectPasswordPrompt(notePassword ? PasMode::ModePasNote : PasMode::ModePIN,
                                       {notePassword ? QStringLiteral("note") : testPin});
        EXPECT_TRUE(callExportNote(m_pickingContext, notepad));
        EXPECT_EQ(importWorkbook(target).first().records, notepad.tables.first().records);
        EXPECT_EQ(m_picking.shownOfKind(QStringLiteral("snackbar")).last().text,
                  QStringLiteral("Блокнот успешно экспортирован"));
        EXPECT_FALSE(m_picking.progressOpen());
        m_picking.expectAllShown();
    }
    EXPECT_EQ(m_picking.titles, (QStringList{QStringLiteral("Экспорт Блокнота"), QStringLiteral("Экспорт Блокнота")}));

    // A cancelled prompt asks for no file.
    m_picking.expectPasswordPrompt(PasMode::ModePIN, {});
    EXPECT_FALSE(callExportNote(m_pickingContext, sampleNotepad()));
    EXPECT_EQ(m_picking.titles.size(), 2);
    m_picking.expectAllShown();
}

TEST_F(NotepadWorkbookFlows, ExportReplacesAnExistingFileOnlyAfterTheUsersYes) {
    const QString target = path(QStringLiteral("taken.xlsx"));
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
        EXPECT_EQ(callExportNote(m_pickingContext, sampleNotepad()), answer == Interaction::answerOk);
        m_picking.expectAllShown();
        ASSERT_TRUE(taken.open(QIODevice::ReadOnly));
        EXPECT_EQ(taken.readAll() == "earlier", answer == Interaction::answerCancel);
    }
}

TEST_F(NotepadWorkbookFlows, ImportReplacesTheTablesAndMarksTheNotepadModified) {
    Notepad source = sampleNotepad();
    source.tables.append(NotepadTable{QStringLiteral("Вторая"), {}});
    exportWorkbook(source, path(QStringLiteral("in.xlsx")));
    Notepad notepad;
    notepad.tables = {NotepadTable{QStringLiteral("Старая"), {}}};

    m_picking.chosenPath = std::nullopt;
    EXPECT_FALSE(callImportNote(m_pickingContext, notepad));
    EXPECT_TRUE(m_picking.shown().isEmpty());

    m_picking.chosenPath = path(QStringLiteral("in.xlsx"));
    EXPECT_TRUE(callImportNote(m_pickingContext, notepad));
    EXPECT_EQ(notepad.tables, source.tables);
    EXPECT_TRUE(notepad.modified);
    EXPECT_EQ(m_picking.shownOfKind(QStringLiteral("snackbar")).last().text,
              QStringLiteral("Блокнот успешно импортирован"));
    EXPECT_FALSE(m_picking.progressOpen());
    EXPECT_EQ(m_picking.titles, (QStringList{QStringLiteral("Импорт Блокнота"), QStringLiteral("Импорт Блокнота")}));
}

// Whatever makes the import fail, the notepad is as it was, and the user reads why.
TEST_F(NotepadWorkbookFlows, AFailedImportLeavesTheNotepadUnchanged) {
    const auto write = [this](const QString& name, const QByteArray& bytes) {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };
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
        {write(QStringLiteral("bomb.xlsx"), zipParts(oneSheetParts(QByteArray(65 << 20, ' ')))),
         QStringLiteral("Книга Excel слишком велика: в распакованном виде больше 64 МиБ")},
        {path(QStringLiteral("missing.xlsx")),
         QStringLiteral("Файл не найден: ") + path(QStringLiteral("missing.xlsx"))},
    };
    const Notepad original = sampleNotepad();
    for (const auto& oneCase : cases) {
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

}  // namespace
