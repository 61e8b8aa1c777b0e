// SPDX-License-Identifier: GPL-3.0-or-later
// The notepad page, the template screen and the settings page offscreen: the views and their texts, the record
// screen's results in the table, the leaving rules, the menu, the template editor, the tiles a device version offers,
// the storage meter, and screenshots of both themes.
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "expected_texts.h"
#include "gui_helpers.h"
#include "notepad/notepad_dialogs.h"
#include "notepad/notepad_page.h"
#include "notepad/notepad_record_column_page.h"
#include "notepad/notepad_record_page.h"
#include "notepad/notepad_settings_page.h"
#include "notepad/notepad_template.h"
#include "notepad/storage_meter.h"
#include "notepad_screen_fixture.h"
#include "widgets/app_bar.h"

namespace {

// Builds the two-field record used throughout: a text title and a fixed secret password.
NotepadRecord titledWithPassword(const QString& title) {
    NotepadRecord record;
    record.fields = {{QStringLiteral("Название"), title, NotepadColumnType::TypeText},
                     {QStringLiteral("Пароль"), QStringLiteral("секрет"), NotepadColumnType::TypeSecret}};
    return record;
}

// The first table holds two records and the second none, so both the record list and the
// empty-table text can be checked.
QList<NotepadTable> twoTables() {
    return {NotepadTable{QStringLiteral("Почта"), {titledWithPassword("Работа"), titledWithPassword("Дом")}},
            NotepadTable{QStringLiteral("Банки"), {}}};
}

QStringList listTexts(QListWidget* list) {
    QStringList texts;
    for (int row = 0; row < list->count(); ++row) texts << list->item(row)->text();
    return texts;
}

// Tiles are told apart by accessible name, in the order findChildren returns them.
QStringList tileTexts(QWidget* page) {
    QStringList texts;
    for (QPushButton* tile : page->findChildren<QPushButton*>(QStringLiteral("tileButton")))
        texts << tile->accessibleName();
    return texts;
}

class NotepadPagesTest : public NotepadScreenTest {
protected:
    // Builds the page around an in-memory notepad with no device behind it; the slot is fixed at
    // 6209 bytes and the device version defaults to 6.
    NotepadPage& openNotepad(const QList<NotepadTable>& tables, int64_t cardVer = 6) {
        auto notepad = std::make_unique<Notepad>();
        notepad->tables = tables;
        notepad->slotSize = 6209;
        notepad->cardVer = cardVer;
        m_page = std::make_unique<NotepadPage>(screen(), std::move(notepad));
        return *m_page;
    }

    // A tap on a line of the list, as the mouse gives it.
    static void tap(QListWidget* list, int row) {
        // Clicks the centre of the row's rectangle on the viewport, so the click passes through
        // the list's own mouse handling.
        const QRect area = list->visualItemRect(list->item(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, area.center());
    }

    // Finds an entry by its visible text; when none matches it records a failure and returns null.
    QAction* menuEntry(NotepadPage& page, const QString& text) {
        for (QAction* action : page.menu()->actions()) {
            if (action->text() == text) return action;
        }
        ADD_FAILURE() << "no menu entry " << text.toStdString();
        return nullptr;
    }

    std::unique_ptr<NotepadPage> m_page;
};

TEST_F(NotepadPagesTest, AnEmptyNotepadInvitesATableAndOffersNoSave) {
    // With no tables the page shows only the invitation text, and leaving pops at once because no
    // message is scripted.
    NotepadPage& page = openNotepad({});
    EXPECT_EQ(page.emptyText()->text(),
              QStringLiteral("Блокнот пока не содержит ни одной таблицы. Нажмите кнопку ниже для создания таблицы."));
    EXPECT_TRUE(page.emptyText()->isVisibleTo(&page));
    EXPECT_FALSE(page.list()->isVisibleTo(&page));
    EXPECT_FALSE(page.saveButton()->isVisibleTo(&page));
    EXPECT_FALSE(page.deleteButton()->isVisibleTo(&page));
    page.leave();
    EXPECT_EQ(m_shell.pops, 1) << "nothing to save, nothing asked";
}

TEST_F(NotepadPagesTest, TablesOpenOnATapAndTheirRecordsOpenTheRecordScreen) {
    NotepadPage& page = openNotepad(twoTables());
    // Shown and active, so visibility checks and key presses behave as on a real window.
    ASSERT_TRUE(showActive(page));
    EXPECT_EQ(page.heading()->text(), QStringLiteral("Список таблиц:"));
    EXPECT_EQ(listTexts(page.list()), (QStringList{"Почта", "Банки"}));
    EXPECT_FALSE(page.warningLine()->isVisibleTo(&page));
    EXPECT_TRUE(page.saveButton()->isVisibleTo(&page));

    // Row 1 is the empty table, so the records view shows the invitation naming that table.
    tap(page.list(), 1);
    EXPECT_TRUE(page.showsRecords());
    EXPECT_EQ(page.chosenTable(), 1);
    EXPECT_EQ(page.emptyText()->text(), QStringLiteral("Таблица 'Банки' пока не содержит ни одной записи. Нажмите "
                                                       "кнопку ниже для создания записи."));
    EXPECT_TRUE(page.deleteButton()->isVisibleTo(&page));
    // Escape in the records view goes back one level and resets the chosen table to 0 instead of
    // closing the page.
    QTest::keyClick(&page, Qt::Key_Escape);
    EXPECT_FALSE(page.showsRecords()) << "back from a table goes to the table list";
    EXPECT_EQ(page.chosenTable(), 0);
    EXPECT_EQ(m_shell.pops, 0);

    tap(page.list(), 0);
    EXPECT_EQ(page.heading()->text(), QStringLiteral("Список записей в таблице 'Почта':"));
    EXPECT_EQ(listTexts(page.list()), (QStringList{"Работа", "Дом"}));
    // Row 1 of 'Почта' is 'Дом'; tapping it pushes exactly one record screen, in view mode, with
    // that title in its first field.
    tap(page.list(), 1);
    ASSERT_EQ(m_shell.pushed.size(), 1) << "one tap opens one record screen";
    auto* record = pushedPage<NotepadRecordPage>();
    ASSERT_TRUE(record);
    EXPECT_FALSE(record->isEditing());
    EXPECT_EQ(record->valueText(0), QStringLiteral("Дом"));
}

TEST_F(NotepadPagesTest, TheTableNameDialogNeedsANameAndCancelAddsNothing) {
    NotepadPage& page = openNotepad({});
    page.addButton()->click();
    auto* dialog = page.findChild<TableNameDialog*>();
    ASSERT_TRUE(dialog);
    // Cancel must neither add a table nor mark the notepad changed.
    dialog->cancelButton()->click();
    EXPECT_TRUE(page.notepad().tables.isEmpty());
    EXPECT_FALSE(page.notepad().modified);
    // Waiting until the first dialog is gone keeps the next findChild from returning it.
    ASSERT_TRUE(waitUntil([&] { return !page.findChild<TableNameDialog*>(); }));

    page.addButton()->click();
    dialog = page.findChild<TableNameDialog*>();
    ASSERT_TRUE(dialog);
    // An empty name is refused with a message and the dialog stays open.
    dialog->okButton()->click();
    EXPECT_EQ(dialog->problemLabel()->text(), QStringLiteral("Необходимо ввести имя таблицы!"));
    EXPECT_TRUE(dialog->isVisible());
    // A name of only spaces and one ending in the right-to-left override character are both
    // refused too.
    for (const QString& refused : {QStringLiteral("  "), QStringLiteral("Sites\u202e")}) {
        dialog->nameEdit()->setText(refused);
        dialog->okButton()->click();
        EXPECT_FALSE(dialog->problemLabel()->text().isEmpty()) << refused.toStdString();
        EXPECT_TRUE(page.notepad().tables.isEmpty());
    }
    dialog->nameEdit()->clear();
    // Typed key by key, the accepted name adds one empty table and marks the notepad changed,
    // which brings up the warning line, its save button and the title warning.
    QTest::keyClicks(dialog->nameEdit(), QStringLiteral("Sites"));
    dialog->okButton()->click();
    ASSERT_EQ(page.notepad().tables.size(), 1);
    EXPECT_EQ(page.notepad().tables.first().name, QStringLiteral("Sites"));
    EXPECT_TRUE(page.notepad().tables.first().records.isEmpty());
    EXPECT_TRUE(page.notepad().modified);
    EXPECT_EQ(listTexts(page.list()), QStringList{"Sites"});
    EXPECT_EQ(page.warningLine()->text(),
              QStringLiteral("Внимание! Не забудьте сохранить изменения перед окончанием работы с Блокнотом."));
    EXPECT_TRUE(page.warningLine()->isVisibleTo(&page));
    EXPECT_TRUE(page.warningSaveButton()->isVisibleTo(&page));
    EXPECT_TRUE(page.appBar()->hasTitleWarning());
    EXPECT_TRUE(page.saveButton()->isVisibleTo(&page));
}

TEST_F(NotepadPagesTest, TheRecordScreensResultsReachTheTable) {
    NotepadPage& page = openNotepad(twoTables());
    tap(page.list(), 0);

    // A new record from the template: "Отмена" adds nothing, "ОК" appends.
    page.addButton()->click();
    auto* created = pushedPage<NotepadRecordPage>();
    ASSERT_TRUE(created);
    // A new record starts from the built-in template, which has four fields.
    EXPECT_EQ(created->fieldCount(), 4) << "the built-in template";
    created->cancelButton()->click();
    EXPECT_FALSE(page.notepad().modified);
    page.addButton()->click();
    created = pushedPage<NotepadRecordPage>();
    // The first field is the title; with 'Shop' typed and OK, the record is appended after the
    // existing two.
    QTest::keyClicks(created->valueEditor(0), QStringLiteral("Shop"));
    created->okButton()->click();
    EXPECT_EQ(listTexts(page.list()), (QStringList{"Работа", "Дом", "Shop"}));
    EXPECT_TRUE(page.notepad().modified);

    // Shown and confirmed without editing: nothing changes, modified stays as it was.
    page.notepad().modified = false;
    page.list()->setCurrentRow(0);
    // Emitting activated for row 0 opens that record's screen in view mode without a mouse click.
    emit page.list()->activated(page.list()->model()->index(0, 0));
    auto* shown = pushedPage<NotepadRecordPage>();
    // OK on an unedited record must leave both the table and modified as they were.
    shown->okButton()->click();
    EXPECT_FALSE(page.notepad().modified);

    emit page.list()->activated(page.list()->model()->index(1, 0));
    auto* edited = pushedPage<NotepadRecordPage>();
    // The edit button switches the shown record to editing; selecting all before typing replaces
    // the title.
    edited->editButton()->click();
    auto* title = qobject_cast<QPlainTextEdit*>(edited->valueEditor(0));
    title->selectAll();
    QTest::keyClicks(title, QStringLiteral("Cottage"));
    edited->okButton()->click();
    EXPECT_EQ(listTexts(page.list()), (QStringList{"Работа", "Cottage", "Shop"}));
    EXPECT_TRUE(page.notepad().modified);

    page.notepad().modified = false;
    emit page.list()->activated(page.list()->model()->index(0, 0));
    // Deleting from the record screen asks first, and the default answer confirms.
    m_ui.expectMessage(titleWarning, QStringLiteral("Удалить запись?"));
    pushedPage<NotepadRecordPage>()->deleteButton()->click();
    EXPECT_EQ(listTexts(page.list()), (QStringList{"Cottage", "Shop"}));
    EXPECT_TRUE(page.notepad().modified) << "removed in memory; the device keeps it until the next save";
    m_ui.expectAllShown();
}

TEST_F(NotepadPagesTest, DeletingTheLastTableTakesTheSaveAwayAndLeavingAsksNothing) {
    NotepadPage& page = openNotepad({NotepadTable{QStringLiteral("Одна"), {}}});
    tap(page.list(), 0);
    // Cancel on the question keeps both the table and the records view.
    m_ui.expectMessage(titleWarning, QStringLiteral("Удалить таблицу?"), Interaction::answerCancel);
    page.deleteButton()->click();
    EXPECT_EQ(page.notepad().tables.size(), 1);
    EXPECT_TRUE(page.showsRecords());

    m_ui.expectMessage(titleWarning, QStringLiteral("Удалить таблицу?"));
    page.deleteButton()->click();
    EXPECT_TRUE(page.notepad().tables.isEmpty());
    EXPECT_TRUE(page.notepad().modified);
    EXPECT_FALSE(page.showsRecords());
    EXPECT_FALSE(page.saveButton()->isVisibleTo(&page));
    // With no tables left there is nothing to save, so leaving pops without the save question even
    // though modified is true.
    page.leave();
    EXPECT_EQ(m_shell.pops, 1);
    m_ui.expectAllShown();
}

TEST_F(NotepadPagesTest, LeavingWithChangesAsksToSaveAndNoLeavesThemBehind) {
    NotepadPage& page = openNotepad(twoTables());
    page.notepad().modified = true;
    // Answering Cancel to the save question still closes the page, leaving the changes unsaved.
    m_ui.expectMessage(titleWarning, saveQuestion, Interaction::answerCancel);
    page.leave();
    EXPECT_EQ(m_shell.pops, 1);
    m_ui.expectAllShown();
}

TEST_F(NotepadPagesTest, TheMenuHoldsItsEntriesInOrderAndReturnsWithoutAsking) {
    NotepadPage& page = openNotepad(twoTables());
    QStringList entries;
    for (QAction* action : page.menu()->actions()) entries << action->text();
    // Exactly six entries, in this order; 'О приложении' pushes a page named 'about'.
    EXPECT_EQ(entries, (QStringList{"Настройки Блокнота", "Экспорт Блокнота", "Импорт Блокнота", "Удаление Блокнота",
                                    "О приложении", "Вернуться к шифрованию"}));
    menuEntry(page, QStringLiteral("Настройки Блокнота"))->trigger();
    EXPECT_TRUE(pushedPage<NotepadSettingsPage>());
    menuEntry(page, QStringLiteral("О приложении"))->trigger();
    EXPECT_EQ(m_shell.pushed.last()->objectName(), QStringLiteral("about"));

    page.notepad().modified = true;
    // Returning to encryption pops at once even with unsaved changes; no message is scripted.
    menuEntry(page, QStringLiteral("Вернуться к шифрованию"))->trigger();
    EXPECT_EQ(m_shell.pops, 1) << "closed at once, without the save question";
}

TEST_F(NotepadPagesTest, ExportAsksForTheSecretAndImportForAFileAndCancellingChangesNothing) {
    NotepadPage& page = openNotepad(twoTables());
    // Export asks for the PIN and gets no answer, so it stops; import asks for a file through the
    // picker exactly once.
    m_ui.expectPasswordPrompt(PasMode::ModePIN, {});
    menuEntry(page, QStringLiteral("Экспорт Блокнота"))->trigger();
    menuEntry(page, QStringLiteral("Импорт Блокнота"))->trigger();
    // Neither cancelled step changes the tables or marks them modified.
    EXPECT_EQ(m_ui.pickerTitles.size(), 1);
    EXPECT_EQ(page.notepad().tables, twoTables());
    EXPECT_FALSE(page.notepad().modified);
    m_ui.expectAllShown();
}

TEST_F(NotepadPagesTest, TheSettingsTilesFollowTheDeviceVersionAndPolicy) {
    Notepad notepad;
    // Version 5 offers only the template tile; version 6 puts three password tiles before it.
    notepad.cardVer = 5;
    EXPECT_EQ(tileTexts(std::make_unique<NotepadSettingsPage>(screen(), notepad).get()),
              QStringList{"Сменить шаблон записи"});

    notepad.cardVer = 6;
    // The first tile's text follows the policy: under the PIN policy it offers to turn the notepad
    // password on, under the notepad policy to turn it off.
    for (const auto& [policy, first] :
         {std::pair{NotepadPolicyMode::ModePolicyPIN, "Включить дополнительный пароль Блокнота"},
          std::pair{NotepadPolicyMode::ModePolicyNote, "Выключить дополнительный пароль Блокнота"}}) {
        notepad.policy = policy;
        NotepadSettingsPage page(screen(), notepad);
        EXPECT_EQ(tileTexts(&page), (QStringList{first, "Сменить пароль Блокнота", "Разблокировать пароль Блокнота",
                                                 "Сменить шаблон записи"}));
    }

    // After the loop the policy is ModePolicyNote; tile 1 opens the password change page and tile
    // 3 the template editor with the template's four fields.
    NotepadSettingsPage page(screen(), notepad);
    const QList<QPushButton*> tiles = page.findChildren<QPushButton*>(QStringLiteral("tileButton"));
    tiles[1]->click();
    EXPECT_EQ(m_shell.pushed.last()->objectName(), QStringLiteral("passwordChange"));
    tiles[3]->click();
    auto* templatePage = pushedPage<NotepadRecordColumnPage>();
    ASSERT_TRUE(templatePage);
    EXPECT_EQ(templatePage->fieldCount(), 4);
}

TEST_F(NotepadPagesTest, TheTemplateEditorStoresNamesTypesAndFields) {
    NotepadRecordColumnPage page(screen(), getDefaultRecord(m_settings));
    // Row 0, the title, has neither a type choice nor a remove button, so it can be neither
    // retyped nor removed.
    EXPECT_FALSE(page.typeChoice(0)) << "the title keeps its type";
    EXPECT_FALSE(page.removeButton(0));
    // OK without changes closes the editor and writes nothing to the settings.
    page.okButton()->click();
    EXPECT_EQ(m_shell.pops, 1);
    EXPECT_FALSE(m_settings.contains(QStringLiteral("defNoteRecord"))) << "nothing changed, nothing stored";

    page.nameEdit(1)->selectAll();
    QTest::keyClicks(page.nameEdit(1), QStringLiteral("Login"));
    // setCurrentIndex does not emit activated, which Qt sends only for a user's choice, so it is
    // emitted by hand; index 2 is the secret type, as the stored result shows.
    page.typeChoice(2)->setCurrentIndex(2);
    emit page.typeChoice(2)->activated(2);
    // Removing field 3 and adding one keeps the count at four; the new field starts as text with
    // an empty name.
    page.removeButton(3)->click();
    page.addFieldButton()->click();
    ASSERT_EQ(page.fieldCount(), 4);
    EXPECT_EQ(page.typeChoice(3)->currentText(), QStringLiteral("Текст"));
    // An empty field name blocks OK with a message under that field, and the editor stays open.
    page.okButton()->click();
    EXPECT_EQ(page.problemLabel(3)->text(), QStringLiteral("Поле не может быть пустым"));
    EXPECT_EQ(m_shell.pops, 1);
    QTest::keyClicks(page.nameEdit(3), QStringLiteral("Phone"));
    page.okButton()->click();
    EXPECT_EQ(m_shell.pops, 2);

    // The stored template keeps the title, the renamed Login, 'Ссылка' now secret, and Phone in
    // place of the removed field.
    const NotepadRecord stored = getDefaultRecord(m_settings);
    const QList<NotepadRecordField> expected{
        {QStringLiteral("Название"), {}, NotepadColumnType::TypeText},
        {QStringLiteral("Login"), {}, NotepadColumnType::TypeText},
        {QStringLiteral("Ссылка"), {}, NotepadColumnType::TypeSecret},
        {QStringLiteral("Phone"), {}, NotepadColumnType::TypeText},
    };
    EXPECT_EQ(stored.fields, expected);
}

TEST_F(NotepadPagesTest, LeavingTheChangedTemplateAsksAndCancelStoresNothing) {
    NotepadRecordColumnPage page(screen(), getDefaultRecord(m_settings));
    ASSERT_TRUE(showActive(page));
    page.removeButton(1)->click();
    m_ui.expectMessage(titleWarning, QStringLiteral("Удалить внесённые изменения в шаблон?"),
                       Interaction::answerCancel);
    // Escape asks whether to discard the change; Cancel keeps the editor open.
    QTest::keyClick(&page, Qt::Key_Escape);
    EXPECT_EQ(m_shell.pops, 0);
    m_ui.expectMessage(titleWarning, QStringLiteral("Удалить внесённые изменения в шаблон?"));
    // leave() asks the same question; confirming discards, closes and stores nothing.
    page.leave();
    EXPECT_EQ(m_shell.pops, 1);
    EXPECT_FALSE(m_settings.contains(QStringLiteral("defNoteRecord")));

    NotepadRecordColumnPage cancelled(screen(), getDefaultRecord(m_settings));
    cancelled.removeButton(1)->click();
    // The Cancel button closes a changed editor without asking and stores nothing.
    cancelled.cancelButton()->click();
    EXPECT_EQ(m_shell.pops, 2);
    EXPECT_FALSE(m_settings.contains(QStringLiteral("defNoteRecord")));
    m_ui.expectAllShown();
}

TEST_F(NotepadPagesTest, TheStorageMeterShowsTheStoredCopyAgainstTheSlot) {
    NotepadPage& page = openNotepad(twoTables());
    StorageMeter* meter = page.storageMeter();
    // Measuring runs in the background, so the test waits for it to end with a nonzero figure.
    ASSERT_TRUE(waitUntil([&] { return !meter->isMeasuring() && meter->use().storedBytes > 0; }));
    EXPECT_EQ(meter->use().storedBytes, page.notepad().storedCopy().size());
    EXPECT_EQ(meter->use().slotSize, 6209);
    EXPECT_FALSE(meter->use().warns());
    // The slot size may be grouped with a plain or a no-break space, depending on locale
    // formatting.
    EXPECT_TRUE(meter->toolTip().contains(QStringLiteral("из 6 209 байт")) ||
                meter->toolTip().contains(QString::fromUtf8("из 6\u00a0209 байт")));

    // A change is measured once the typing has paused.
    page.notepad().slotSize = page.notepad().storedCopy().size();
    page.addButton()->click();
    auto* dialog = page.findChild<TableNameDialog*>();
    ASSERT_TRUE(dialog);
    QTest::keyClicks(dialog->nameEdit(), QStringLiteral("More"));
    dialog->okButton()->click();
    // The change is measured only after the typing pauses; the meter then warns and reports the
    // grown copy.
    ASSERT_TRUE(waitUntil([&] { return !meter->isMeasuring() && meter->use().warns(); }));
    EXPECT_EQ(meter->use().storedBytes, page.notepad().storedCopy().size());
}

// Screenshots go to the build tree; each is checked for what it must show and then looked at.
TEST_F(NotepadPagesTest, ScreensInBothThemesAndAtTheLaptopSize) {
    QDir().mkpath(QStringLiteral(SCREENSHOT_DIR));
    QList<NotepadTable> tables = twoTables();
    NotepadPage& page = openNotepad(tables);
    page.notepad().modified = true;
    // A page with a default, empty notepad, for the empty view; it joins the shell's pushed list.
    NotepadPage& empty = *new NotepadPage(screen(), std::make_unique<Notepad>());
    m_shell.pushed << &empty;
    NotepadRecordPage record(screen(), m_copyText, titledWithPassword("Работа"), NotepadRecordMode::ModeRecEdit,
                             [](const std::optional<NotepadRecord>&) {});
    NotepadRecord full = getDefaultRecord(m_settings);
    full.fields[0].value = QStringLiteral("Почтовый ящик");
    full.fields[1].value = QStringLiteral("Рабочий адрес\nвторая строка");
    full.fields[2].value = QStringLiteral("https://mail.example.org");
    full.fields[3].value = QStringLiteral("пароль");
    NotepadRecordPage created(screen(), m_copyText, full, NotepadRecordMode::ModeRecCreate,
                              [](const std::optional<NotepadRecord>&) {});
    NotepadRecordColumnPage templatePage(screen(), getDefaultRecord(m_settings));
    Notepad device;
    device.cardVer = 6;
    NotepadSettingsPage settings(screen(), device);
    // Six screens, each shot in two themes at two sizes, 24 images in all.
    const QList<std::pair<QWidget*, QString>> pages{{&page, "notepad"},          {&empty, "notepad_empty"},
                                                    {&record, "record"},         {&created, "record_new"},
                                                    {&templatePage, "template"}, {&settings, "settings"}};
    for (const bool dark : {false, true}) {
        Theme::apply(*qApp, dark);
        for (const QSize size : {QSize(480, 820), QSize(1366, 768)}) {
            for (const auto& [widget, name] : pages) {
                // If a screen's minimum size exceeds the target, resize is clamped and the grab
                // comes out larger, failing the size check; e.g. at 480x820 with a pixel ratio of
                // 2 the image must be 960x1640.
                widget->resize(size);
                widget->show();
                QApplication::processEvents();
                const QImage shot = widget->grab().toImage();
                EXPECT_EQ(shot.size(), size * shot.devicePixelRatio()) << name.toStdString() << " does not fit";
                // Named by screen, theme and width, e.g. notepad_dark_1366.png.
                shot.save(QStringLiteral(SCREENSHOT_DIR "/%1_%2_%3.png")
                              .arg(name, dark ? QStringLiteral("dark") : QStringLiteral("light"))
                              .arg(size.width()));
            }
        }
        // The page was marked modified, so its warning line must show in both themes, with a
        // strong red text colour.
        EXPECT_TRUE(page.warningLine()->isVisible());
        EXPECT_EQ(page.warningLine()->palette().color(QPalette::WindowText).red() > 200, true);
    }
    // The dark theme is still applied here; the first table's records view is grabbed as well.
    tap(page.list(), 0);
    page.grab().save(QStringLiteral(SCREENSHOT_DIR "/notepad_records_dark.png"));
    EXPECT_TRUE(unnamedControls(&page).empty());
    EXPECT_TRUE(unnamedControls(&templatePage).empty());
}

}  // namespace
