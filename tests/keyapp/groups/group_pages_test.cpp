// SPDX-License-Identifier: GPL-3.0-or-later
// The group screens offscreen with a stand-in device: the page's list and tiles, what the tiles open, the dialogs'
// checks, the selection after a change, the main page's "Группы" entry, and pictures in both themes.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <functional>

#include "app/my_app.h"
#include "app/page_stack.h"
#include "card_utils/group_list.h"
#include "device_fixture.h"
#include "groups/group_dialog.h"
#include "groups/group_input.h"
#include "groups/group_invite_dialog.h"
#include "groups/group_management_page.h"
#include "gui_helpers.h"
#include "main_page/common_container.h"
#include "main_page/encryption_form.h"
#include "main_page/main_page.h"
#include "reader_secrets.h"
#include "recording_shell.h"
#include "widgets/entry_field.h"
#include "widgets/theme.h"

namespace {

// Compared with a tolerance of 24 per channel against grabbed pixels in the first test, and
// exactly against an item's foreground brush in the last test.
const QColor orange{0xFF, 0x57, 0x22};
const QColor highlight{0x46, 0x9F, 0xB0};

std::string adminGroup(const char* name) { return std::string("\x01") + name; }
std::string memberGroup(const char* name) { return std::string("\x02") + name; }

class GroupPagesTest : public DeviceFixture {
protected:
    // Creates the screenshot folder up front so that every save() can write its file; mkpath also
    // succeeds when the folder already exists.
    GroupPagesTest() { QDir().mkpath(QStringLiteral(SCREENSHOT_DIR)); }
    // Deletes the pages the recording shell collected and switches back to the light theme, so a
    // test that ends in the dark theme does not leave it in place for the next one.
    ~GroupPagesTest() override {
        qDeleteAll(m_shell.pushed);
        Theme::apply(*qApp, false);
    }

    // Builds a fresh context on each call, with the recording shell filling two roles, so each
    // page built from it pushes into and reports to the same recorder.
    ScreenContext screen() {
        return ScreenContext{m_shell, m_shell, m_context, m_settings, m_applSettings, &m_messenger};
    }

    // Runs action with the modal dialog it opens handed to answer, which must close it.
    template <typename Dialog>
    void withDialog(const std::function<void()>& action, const std::function<void(Dialog&)>& answer) {
        // The zero-delay timer is queued before action runs and fires only once an event loop
        // turns; a modal exec inside action supplies that loop, so the lambda finds the dialog
        // while it is open. answer must close the dialog or action never returns.
        bool seen = false;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
            // With no modal dialog of the expected type open, seen stays false and the check below
            // reports which dialog type was missing.
            if (!dialog) return;
            seen = true;
            answer(*dialog);
        });
        action();
        EXPECT_TRUE(seen) << "no " << Dialog::staticMetaObject.className() << " opened";
    }

    static void save(QWidget& widget, const QString& name) {
        // Flushes queued events such as pending layout and error-label updates, so the grabbed
        // picture shows the widget's current state.
        QCoreApplication::sendPostedEvents();
        const QString path = QStringLiteral(SCREENSHOT_DIR "/%1.png").arg(name);
        EXPECT_TRUE(widget.grab().save(path)) << path.toStdString();
    }

    // Declared before m_settings because members are built in order, so the folder exists when the
    // INI file path is taken; the settings file goes away with the temporary folder.
    QTemporaryDir m_dir;
    QSettings m_settings{m_dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat};
    ApplSettings m_applSettings;
    RecordingShell m_shell;
};

// Tile captions in the page's own order, line breaks included, so a comparison also checks order
// and wording.
QStringList tileTexts(const GroupManagementPage& page) {
    QStringList texts;
    for (QPushButton* tile : page.tiles()) texts << tile->text();
    return texts;
}

// Finds a tile by its exact caption; when none matches it records a non-fatal failure and returns
// null.
QPushButton* tile(const GroupManagementPage& page, const QString& text) {
    for (QPushButton* button : page.tiles()) {
        if (button->text() == text) return button;
    }
    ADD_FAILURE() << "no tile " << text.toStdString();
    return nullptr;
}

// Reads the visible row texts of the group list from top to bottom.
QStringList lines(const GroupManagementPage& page) {
    QStringList names;
    for (int row = 0; row < page.groupListView()->count(); ++row) names << page.groupListView()->item(row)->text();
    return names;
}

TEST_F(GroupPagesTest, TilesInOrderAndThisDevicesGroupsInOrangeOnTheHighlight) {
    // Each entry pairs a name with a flag; only the flagged group is expected in orange below.
    m_groups = {{QStringLiteral("Свои"), true}, {QStringLiteral("Чужие"), false}};
    GroupManagementPage page(screen());
    EXPECT_EQ(tileTexts(page),
              (QStringList{"Создать\nгруппу", "Переименовать\nгруппу", "Сменить\nпарольную фразу", "Удалить\nгруппу",
                           "Создать\nзапрос", "Принять\nприглашение", "Принять запрос/\nСоздать приглашение"}));
    EXPECT_EQ(lines(page), (QStringList{"Свои", "Чужие"}));
    // The page picks row 0 itself when the list is not empty.
    EXPECT_EQ(page.selectedPosition(), 0) << "the first group is selected when the page opens";

    page.resize(480, 820);
    page.show();
    QListWidget* list = page.groupListView();
    const QImage picture = list->viewport()->grab().toImage();
    const QRect selected = list->visualItemRect(list->item(0));
    const QRect other = list->visualItemRect(list->item(1));
    const auto has = [&](const QRect& rect, const QColor& color) {
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            for (int x = rect.left(); x <= rect.right(); ++x) {
                // The grab may be larger than the viewport on a high-density screen, so each
                // viewport coordinate is scaled into the picture; with a ratio of 2 and a
                // 400-pixel-wide viewport, x = 10 reads picture column 20.
                const QColor pixel = picture.pixelColor(x * picture.width() / list->viewport()->width(),
                                                        y * picture.height() / list->viewport()->height());
                // A tolerance of 24 per channel lets anti-aliased text and blended edges still
                // count as the colour.
                if (qAbs(pixel.red() - color.red()) < 24 && qAbs(pixel.green() - color.green()) < 24 &&
                    qAbs(pixel.blue() - color.blue()) < 24)
                    return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(has(selected, highlight)) << "the selected line has the highlight";
    EXPECT_TRUE(has(selected, orange)) << "an administered group stays orange when selected";
    // The unflagged, unselected row must show neither the orange text nor the highlight.
    EXPECT_FALSE(has(other, orange));
    EXPECT_FALSE(has(other, highlight));
    // Guards against the list collapsing to nearly nothing in this page size.
    EXPECT_GE(list->height(), 56);
}

TEST_F(GroupPagesTest, TilesThatNeedAGroupRefuseAnEmptyListCreateOpensItsDialog) {
    // No groups are set, so the list is empty and nothing is selected.
    GroupManagementPage page(screen());
    EXPECT_EQ(page.selectedPosition(), -1);
    for (const char* text : {"Переименовать\nгруппу", "Сменить\nпарольную фразу", "Удалить\nгруппу",
                             "Принять запрос/\nСоздать приглашение"}) {
        SCOPED_TRACE(text);
        // The message is announced before the click and checked after it, so each of the four
        // tiles must raise exactly this error and open no dialog.
        m_ui.expectMessage(QStringLiteral("Ошибка"), QStringLiteral("Необходимо выбрать группу"));
        tile(page, QString::fromUtf8(text))->click();
        m_ui.expectAllShown();
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
    // Creating a group or a request needs no selection, so these two tiles still open their
    // dialogs on an empty list.
    withDialog<GroupDialog>([&] { tile(page, QStringLiteral("Создать\nгруппу"))->click(); },
                            [](GroupDialog& dialog) {
                                EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Создать группу"));
                                dialog.cancelButton()->click();
                            });
    withDialog<GroupInviteDialog>([&] { tile(page, QStringLiteral("Создать\nзапрос"))->click(); },
                                  [](GroupInviteDialog& dialog) {
                                      EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Создать запрос"));
                                      // An invite dialog's answer reads Cancel before any button
                                      // is pressed.
                                      EXPECT_EQ(dialog.answer(), QStringLiteral("Cancel"));
                                      dialog.cancelButton()->click();
                                  });
    EXPECT_TRUE(m_device.calls().empty()) << "nothing was sent";
}

TEST_F(GroupPagesTest, DialogsRefuseEmptyTooLongAndNonHexadecimalEntries) {
    struct Case {
        std::function<TopDialog*()> make;
        QString title;
        QStringList problems;
    };
    CopyText clipboard(&m_messenger);
    const QString name = QStringLiteral("grp");
    // Each case builds a dialog with all fields empty; the expected problems are listed in the
    // order the error labels appear among the dialog's children.
    const Case cases[] = {
        {[&] { return new GroupDialog(m_context, GroupChangeMode::createGroup, -1, {}, nullptr); },
         QStringLiteral("Создать группу"),
         {"Необходимо ввести Имя группы", "Необходимо ввести парольную фразу"}},
        {[&] { return new GroupDialog(m_context, GroupChangeMode::renameGroup, 0, name, nullptr); },
         QStringLiteral("Переименовать группу"),
         {"Необходимо ввести Новое имя группы"}},
        {[&] { return new GroupDialog(m_context, GroupChangeMode::changePasGroup, 0, name, nullptr); },
         QStringLiteral("Сменить парольную фразу"),
         {"Необходимо ввести парольную фразу"}},
        {[&] { return new GroupInviteDialog(m_context, clipboard, GroupInviteMode::createRequest, {}, nullptr); },
         QStringLiteral("Создать запрос"),
         {"Необходимо ввести парольную фразу"}},
        {[&] { return new GroupInviteDialog(m_context, clipboard, GroupInviteMode::acceptRequest, name, nullptr); },
         QStringLiteral("Принять запрос"),
         {"Необходимо ввести данные"}},
        {[&] { return new GroupInviteDialog(m_context, clipboard, GroupInviteMode::acceptInvite, {}, nullptr); },
         QStringLiteral("Принять приглашение"),
         {"Необходимо ввести имя группы", "Необходимо ввести парольную фразу", "Необходимо ввести данные"}},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.title.toStdString());
        std::unique_ptr<TopDialog> dialog(entry.make());
        EXPECT_EQ(dialog->windowTitle(), entry.title);
        // The button with this object name submits the dialog; with empty fields it must stay open
        // and show its field errors instead of sending anything.
        dialog->findChild<QPushButton*>(QStringLiteral("raisedButton"))->click();
        QStringList problems;
        for (QLabel* label : dialog->findChildren<QLabel*>(QStringLiteral("fieldError")))
            if (label->isVisibleTo(dialog.get())) problems << label->text();
        EXPECT_EQ(problems, entry.problems);
        for (QLineEdit* edit : dialog->findChildren<QLineEdit*>()) {
            // Invitation and request data fields allow 255 characters and every other field 30.
            const bool data =
                edit->accessibleName() == GroupText::requestData || edit->accessibleName() == GroupText::invitationData;
            EXPECT_EQ(edit->maxLength(), data ? 255 : 30) << edit->accessibleName().toStdString();
            // Matching the word without its first letter catches both capitalisations, so every
            // pass-phrase field, and only those, must mask its input.
            EXPECT_EQ(edit->echoMode() == QLineEdit::Password,
                      edit->accessibleName().contains(QStringLiteral("арольная")))
                << "pass phrases are masked";
        }
    }
    EXPECT_TRUE(m_device.calls().empty()) << "nothing was sent";

    const struct {
        QString pasted;
        bool taken;
    } pastes[] = {
        {QStringLiteral("0A1B2C"), true}, {QStringLiteral("  0a1b2c\r\n"), true}, {QStringLiteral("0A 1B\t2C"), true},
        {QStringLiteral("0A1B2"), false}, {QStringLiteral("0A1B2G"), false},      {QStringLiteral("0A1B\n2C"), false},
        {QStringLiteral("\r\n"), false},
    };
    for (const auto& paste : pastes) {
        SCOPED_TRACE(paste.pasted.toStdString());
        const auto taken = pastedGroupData(paste.pasted);
        EXPECT_EQ(taken.has_value(), paste.taken);
        if (taken) {
            // The accepted value is only trimmed at its ends, so "0A 1B\t2C" comes back with its
            // inner space and tab.
            EXPECT_EQ(*taken, paste.pasted.trimmed());
        }
        // The request check applies the same hexadecimal rule as pasting and gives one fixed
        // message for every refused case.
        const QString problem = checkGroupInvite(GroupInviteMode::acceptRequest, {}, {}, paste.pasted).data;
        EXPECT_EQ(problem, paste.taken ? QString() : QStringLiteral("Допустимы только шестнадцатеричные цифры"));
    }
    // A 31-character name is one over the field limit.
    EXPECT_EQ(
        checkGroupChange(GroupChangeMode::createGroup, QString(31, QLatin1Char('n')), SecretText(QStringLiteral("p")))
            .name,
        QStringLiteral("Не более 30 символов"))
        << "the command line has no field to stop a longer name";
}

// What the command line passes on unchecked by any field: names a one-line list could not show, and data of the wrong
// length. The dialogs run the same checks.
TEST_F(GroupPagesTest, NamesForAListLineAndInvitationsOfTheDevicesLength) {
    const SecretText phrase(QStringLiteral("p"));
    const QString control = QStringLiteral("Содержит управляющий или невидимый символ");
    // An escape sequence, a line break and a right-to-left override are each refused by both
    // create and rename.
    for (const QString& name : {QStringLiteral("a\x1b[2J"), QStringLiteral("a\nb"), QStringLiteral("a\u202eb")}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(checkGroupChange(GroupChangeMode::createGroup, name, phrase).name, control);
        EXPECT_EQ(checkGroupChange(GroupChangeMode::renameGroup, name, {}).name, control);
    }
    // A name of blanks alone is refused with its own message rather than the control-character
    // one.
    EXPECT_EQ(checkGroupChange(GroupChangeMode::createGroup, QStringLiteral(" "), phrase).name,
              QStringLiteral("Не может состоять только из пробелов"));
    EXPECT_TRUE(checkGroupChange(GroupChangeMode::createGroup, QStringLiteral("Отдел кадров"), phrase).none());

    // Two hex digits per byte, so a well-formed invitation is 2 * invitationSize characters long.
    const QString invitation = QString(2 * invitationSize, QLatin1Char('A'));
    const struct {
        QString data;
        QString problem;
    } invitations[] = {
        {invitation, {}},
        {QStringLiteral(" ") + invitation + QStringLiteral("\r\n"), {}},
        {invitation.left(2 * invitationSize - 2), QStringLiteral("Приглашение состоит из 72 шестнадцатеричных цифр")},
        {invitation + QStringLiteral("AB"), QStringLiteral("Приглашение состоит из 72 шестнадцатеричных цифр")},
        {QString(10000, QLatin1Char('A')), QStringLiteral("Не более 255 символов")},
    };
    for (const auto& entry : invitations) {
        SCOPED_TRACE(entry.data.size());
        EXPECT_EQ(checkGroupInvite(GroupInviteMode::acceptInvite, QStringLiteral("g"), phrase, entry.data).data,
                  entry.problem);
    }
    // A tab in the group name counts as a control character here too, even with valid invitation
    // data.
    EXPECT_EQ(checkGroupInvite(GroupInviteMode::acceptInvite, QStringLiteral("a\tb"), phrase, invitation).name,
              control);
    EXPECT_TRUE(checkGroupInvite(GroupInviteMode::acceptRequest, {}, {}, QStringLiteral("0A1B2C")).none())
        << "a request's length is not checked";
}

TEST_F(GroupPagesTest, TheRandomPassPhraseIsTenCharactersOfTheAlphabet) {
    // Upper and lower case letters paired, then the ten digits: 62 characters in all.
    const QString alphabet = QStringLiteral("AaBbCcDdEeFfGgHhIiJjKkLlMmNnOoPpQqRrSsTtUuVvWwXxYyZz1234567890");
    QSet<QChar> seen;
    for (int round = 0; round < 200; ++round) {
        const QString phrase = getRandomString();
        ASSERT_EQ(phrase.size(), 10);
        for (const QChar character : phrase) {
            ASSERT_TRUE(alphabet.contains(character)) << phrase.toStdString();
            seen.insert(character);
        }
    }
    // 200 rounds of 10 characters give 2000 draws; more than 55 distinct of the 62 shows the draw
    // spreads over the alphabet.
    EXPECT_GT(seen.size(), 55) << "2000 draws reach nearly every character";
}

TEST_F(GroupPagesTest, RenameKeepsTheSelectionDeleteClampsItToTheList) {
    m_device.attach({[] {
        // The card holds the same three groups the page lists, so renaming and deleting find them
        // on the device.
        FakeDevicePlugin::Card card = cardWith(snA);
        card.groups = {adminGroup("a"), adminGroup("b"), memberGroup("c")};
        return card;
    }()});
    m_device.overrideReply("RenameGroup", hostkit::EncodableValue(int32_t{0}));
    m_device.overrideReply("DeleteGroup", hostkit::EncodableValue(int32_t{0}));
    // A cached PIN lets the operations run without a PIN prompt.
    plantCachedPin(m_reader, testPin, snA);
    m_groups = {{QStringLiteral("a"), true}, {QStringLiteral("b"), true}, {QStringLiteral("c"), false}};
    GroupManagementPage page(screen());

    page.groupListView()->setCurrentRow(1);
    withDialog<GroupDialog>([&] { tile(page, QStringLiteral("Переименовать\nгруппу"))->click(); },
                            [](GroupDialog& dialog) {
                                dialog.nameField()->edit()->setText(QStringLiteral("bb"));
                                dialog.okButton()->click();
                                EXPECT_EQ(dialog.answer(), QStringLiteral("OK"));
                            });
    EXPECT_EQ(lines(page), (QStringList{"a", "bb", "c"}));
    // After a rename the same row stays selected.
    EXPECT_EQ(page.selectedPosition(), 1);

    const struct {
        int selected;
        QStringList left;
        int selectedAfter;
    } deletions[] = {{2, {"a", "bb"}, 1}, {0, {"bb"}, 0}, {0, {}, -1}};
    for (const auto& deletion : deletions) {
        SCOPED_TRACE(deletion.selected);
        page.groupListView()->setCurrentRow(deletion.selected);
        // m_groups is read before each click, so it must follow the page's list; the rename above
        // already made row 1 "bb".
        const QString name = m_groups.at(deletion.selected).groupName;
        withDialog<GroupDialog>([&] { tile(page, QStringLiteral("Удалить\nгруппу"))->click(); },
                                [&](GroupDialog& dialog) {
                                    // A delete dialog has no input fields, only one confirmation
                                    // text that names the group.
                                    EXPECT_EQ(dialog.nameField(), nullptr);
                                    EXPECT_EQ(dialog.passPhraseField(), nullptr);
                                    const auto texts = dialog.findChildren<QLabel*>(QStringLiteral("dialogText"));
                                    ASSERT_EQ(texts.size(), 1);
                                    EXPECT_EQ(texts.first()->text(),
                                              QStringLiteral("Вы действительно хотите удалить группу ") + name + "?");
                                    dialog.okButton()->click();
                                });
        EXPECT_EQ(lines(page), deletion.left);
        EXPECT_EQ(page.selectedPosition(), deletion.selectedAfter);
    }
    // One device call per deletion.
    EXPECT_EQ(m_device.count("DeleteGroup"), 3);
}

TEST_F(GroupPagesTest, AFailedChangeClosesTheDialogWithCancelAndKeepsTheList) {
    plantCachedPin(m_reader, testPin, snA);
    // A nonzero reply makes the rename fail; the text from GetError is what the user is expected
    // to see.
    m_device.overrideReply("RenameGroup", hostkit::EncodableValue(int32_t{117}));
    m_device.overrideReply("GetError",
                           hostkit::EncodableValue("Ошибка: Группа с данным именем не найдена на устройстве."));
    m_groups = {{QStringLiteral("a"), true}};
    GroupManagementPage page(screen());
    m_ui.expectMessage(QStringLiteral("Ошибка"),
                       QStringLiteral("Ошибка: Группа с данным именем не найдена на устройстве."));
    withDialog<GroupDialog>([&] { tile(page, QStringLiteral("Переименовать\nгруппу"))->click(); },
                            [](GroupDialog& dialog) {
                                dialog.nameField()->edit()->setText(QStringLiteral("b"));
                                dialog.okButton()->click();
                                // A failure closes the dialog with Cancel rather than leaving it
                                // open.
                                EXPECT_EQ(dialog.answer(), QStringLiteral("Cancel"));
                            });
    m_ui.expectAllShown();
    EXPECT_EQ(lines(page), QStringList{"a"});
    // The progress indicator opened for the device call must be closed again after the failure.
    EXPECT_FALSE(m_ui.progressOpen());
}

TEST_F(GroupPagesTest, PageAndDialogsInBothThemes) {
    m_groups = {{QStringLiteral("Отдел продаж"), true},
                {QStringLiteral("Семья"), false},
                {QStringLiteral("Проект Альфа"), false}};
    CopyText clipboard(&m_messenger);
    QImage lightPage;
    // Light runs first so its page picture can be compared with the dark one; the destructor
    // restores the light theme afterwards.
    for (const bool dark : {false, true}) {
        Theme::apply(*qApp, dark);
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        GroupManagementPage page(screen());
        page.resize(480, 820);
        page.show();
        save(page, QStringLiteral("groups_page_") + theme);
        const QImage picture = page.grab().toImage();
        if (dark)
            EXPECT_NE(picture, lightPage);
        else
            lightPage = picture;
        GroupDialog create(m_context, GroupChangeMode::createGroup, -1, {}, nullptr);
        create.show();
        // Pressing OK on empty fields puts the field errors into the screenshot.
        create.okButton()->click();
        save(create, QStringLiteral("group_create_dialog_") + theme);
        GroupDialog remove(m_context, GroupChangeMode::deleteGroup, 1, QStringLiteral("Семья"), nullptr);
        remove.show();
        save(remove, QStringLiteral("group_delete_dialog_") + theme);
        GroupInviteDialog accept(m_context, clipboard, GroupInviteMode::acceptInvite, {}, nullptr);
        // Data that is not hexadecimal makes OK show the data error in the picture.
        accept.dataField()->edit()->setText(QStringLiteral("XYZ"));
        accept.show();
        accept.okButton()->click();
        save(accept, QStringLiteral("group_accept_dialog_") + theme);
        // The helper must find no control without a name on the page or in the accept dialog.
        EXPECT_TRUE(unnamedControls(&page).empty());
        EXPECT_TRUE(unnamedControls(&accept).empty());
    }
}

TEST_F(GroupPagesTest, TheMainPagesGroupsEntryReadsTheListAndTheGrChoiceIsDroppedAfterwards) {
    m_device.attach({[] {
        FakeDevicePlugin::Card card = cardWith(snA);
        card.groups = {adminGroup("Свои"), memberGroup("Чужие")};
        return card;
    }()});
    // The callback taking an int does nothing here.
    auto reader = std::make_unique<ReaderConnection>(&m_messenger, [](int) {});
    plantCachedPin(*reader, testPin, snA);
    reader->current_card_sn = snA;  // as the start left it: A is the token in use, and a connect to it changes nothing
    MyApp app(&m_messenger, std::move(reader), m_settings, &m_ui, &m_ui);
    app.show();
    // QPointer turns null once the start page is deleted, which shows the main page has replaced
    // it.
    const QPointer<QWidget> start = app.navigator().top();
    app.openMainPage(ApplSettings{}, {});
    ASSERT_TRUE(waitUntil([&] { return start.isNull(); }));
    auto* mainPage = qobject_cast<MainPage*>(app.navigator().top());
    ASSERT_NE(mainPage, nullptr);
    EncryptionForm* grForm = nullptr;
    for (CommonContainer* container : mainPage->findChildren<CommonContainer*>()) {
        // Only the container whose form works in the GR mode is kept; the test needs it to see
        // what happens to its chosen group.
        if (container->form().workMode() == WorkMode::ModeGR) grForm = &container->form();
    }
    ASSERT_NE(grForm, nullptr);
    grForm->setSelectedGroup(QStringLiteral("Свои"));

    QMenu* menu = nullptr;
    for (QToolButton* button : mainPage->findChildren<QToolButton*>()) {
        // The tool button that carries a menu holds the "Группы" entry.
        if (button->menu()) menu = button->menu();
    }
    ASSERT_NE(menu, nullptr);
    for (QAction* action : menu->actions()) {
        if (action->text() == QStringLiteral("Группы")) action->trigger();
    }
    auto* page = qobject_cast<GroupManagementPage*>(app.navigator().top());
    ASSERT_NE(page, nullptr);
    // The page reads its list from the card, and the first entry's foreground is exactly orange.
    EXPECT_EQ(lines(*page), (QStringList{"Свои", "Чужие"}));
    EXPECT_EQ(page->groupListView()->item(0)->foreground().color(), orange);
    // The form still holds its group while the group page is open.
    EXPECT_EQ(grForm->selectedGroup(), QStringLiteral("Свои"));

    // Escape closes the group page and returns to the main page; only after that does the form
    // drop its chosen group, which the last wait checks.
    QTest::keyClick(page, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return app.navigator().top() == mainPage; }));
    ASSERT_TRUE(waitUntil([&] { return grForm->selectedGroup().isEmpty(); })) << "the GR form forgets its group";
}

}  // namespace
