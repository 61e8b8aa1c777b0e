// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>

#include "app/main_form.h"
#include "app/my_app.h"
#include "app/page_stack.h"
#include "app/translations.h"
#include "base/session_lock.h"
#include "card_secrets.h"
#include "fake_device_plugin.h"
#include "gui_helpers.h"
#include "hostkit/host_messenger.h"
#include "main_page/common_container.h"
#include "main_page/encryption_form.h"
#include "main_page/main_page.h"
#include "main_page/select_mode_dialog.h"
#include "platform/single_instance.h"
#include "reader_connection/reader_connection.h"
#include "reader_secrets.h"
#include "scripted_interaction.h"
#include "service/settings_page.h"
#include "widgets/app_bar.h"
#include "widgets/message_dialog.h"
#include "widgets/password_dialog.h"
#include "widgets/theme.h"

namespace {

// The shell with scripted dialogs and no plug-in behind the device channel: nothing here talks to a device.
class ScreensTest : public ::testing::Test {
protected:
    // Creates the screenshot directory before any test runs, so that save() can write into it;
    // mkpath also succeeds when the directory already exists.
    ScreensTest() { QDir().mkpath(QStringLiteral(SCREENSHOT_DIR)); }
    // Each test ends in the light theme, which is the theme the screenshot tests expect to start
    // from.
    ~ScreensTest() override { m_app.changeTheme(false); }

    // Shows the window and waits, up to deadlineMs, until the window system has exposed it.
    // Grabbing pictures, opening popups and taking key focus all need a mapped window.
    void show() {
        m_app.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&m_app, deadlineMs));
    }

    // Writes a PNG of the widget as drawn now. A failed write is a non-fatal failure that reports
    // the path.
    static void save(QWidget& widget, const QString& name) {
        // A theme change relays out through posted events; the picture should show the result.
        QCoreApplication::sendPostedEvents();
        // The macro and the literal join into one format string, so the name "start_dark" gives
        // SCREENSHOT_DIR/start_dark.png.
        const QString path = QStringLiteral(SCREENSHOT_DIR "/%1.png").arg(name);
        EXPECT_TRUE(widget.grab().save(path)) << path.toStdString();
    }

    void screenshot(const char* name) { save(m_app, QLatin1String(name)); }

    // Returns once the page it replaced is gone; the new page's deferred start, queued before that, has run too.
    MainPage* openMainPage(WorkMode mode, const QString& incomingFile = {}) {
        // Only the default mode is set; every other field keeps the ApplSettings default.
        ApplSettings settings;
        settings.defWorkMode = mode;
        // A QPointer turns null once its widget is deleted, so the wait below can tell that the
        // old page is gone. A raw pointer would dangle instead.
        const QPointer<QWidget> replaced = m_app.navigator().top();
        m_app.openMainPage(settings, incomingFile);
        EXPECT_TRUE(waitUntil([&] { return replaced.isNull(); })) << "the replaced page is still there";
        // This is null when the new top page is not a MainPage.
        return qobject_cast<MainPage*>(m_app.navigator().top());
    }

    // Members are built in the order they are declared and destroyed in reverse. m_settings needs
    // m_dir, and m_app needs the messenger, the settings and the script, so m_app must stay last
    // and is destroyed first.
    QTemporaryDir m_dir;
    QSettings m_settings{m_dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat};
    hostkit::HostMessenger m_messenger;
    ScriptedInteraction m_ui;
    // MyApp takes ownership of a fresh ReaderConnection. The scripted interaction is passed for
    // both of the last two parameters.
    MyApp m_app{&m_messenger, std::make_unique<ReaderConnection>(&m_messenger), m_settings, &m_ui, &m_ui};
};

// This is a plain test with no fixture. It installs Qt's own catalogues on the running application
// and looks up one string from each of three Qt contexts.
TEST(QtTranslationsTest, QtsOwnDialogsSpeakRussian) {
    ASSERT_TRUE(installQtTranslations(*qApp)) << "qtbase_ru.qm comes with qttranslations5-l10n";
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Отмена"));
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("Перейти к:"));
    EXPECT_EQ(QCoreApplication::translate("QWidgetTextControl", "&Undo"), QStringLiteral("&Отменить действие"));
}

TEST_F(ScreensTest, TheWindowFitsTheScreenAndComesBackAsItWasClosed) {
    // The available geometry leaves out the desktop's panels. The +1 allows for a one-pixel
    // rounding in the frame height.
    const QRect available = m_app.screen()->availableGeometry();
    EXPECT_LE(m_app.frameGeometry().height(), available.height() + 1) << "a first start fits the screen";
    show();
    m_app.resize(420, 500);
    m_app.close();

    // The second window shares only the settings file, the messenger and the script with the
    // first. The restored 420x500 can therefore only have come from what closing the first window
    // stored in m_settings.
    MyApp again{&m_messenger, std::make_unique<ReaderConnection>(&m_messenger), m_settings, &m_ui, &m_ui};
    EXPECT_EQ(again.size(), QSize(420, 500));
}

TEST_F(ScreensTest, StartScreenInBothThemes) {
    show();
    EXPECT_EQ(m_app.windowTitle(), QStringLiteral("VIREL NX"));
    // The check samples the middle pixel of a 32-pixel rendering of the icon. An empty icon gives
    // a transparent pixel there.
    EXPECT_NE(m_app.windowIcon().pixmap(32).toImage().pixelColor(16, 16).alpha(), 0) << "the window has an icon";
    auto* form = qobject_cast<MainForm*>(m_app.navigator().top());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->statusText(), QStringLiteral("Подключите устройство ВИРЕЛ и нажмите кнопку 'Старт'"));
    // An empty list from unnamedControls is required on the start screen.
    EXPECT_TRUE(unnamedControls(form).empty());
    screenshot("start_light");
    // The light picture is taken first, so the fixture must start in the light theme.
    m_app.changeTheme(true);
    screenshot("start_dark");
}

// Finds a descendant label by object name. When the label is missing, it returns "<no NAME>"
// instead of an empty string, so a missing label and an empty label read differently in a failure
// message.
QString labelText(const QWidget& dialog, const char* name) {
    const auto* label = dialog.findChild<QLabel*>(QLatin1String(name));
    return label ? label->text() : QStringLiteral("<no %1>").arg(QLatin1String(name));
}

// Orders buttons by x(), which is measured from each button's own parent. The order is therefore
// meaningful for buttons that share one row. Buttons at equal x may come out in either order,
// since std::sort is not stable.
QStringList buttonsLeftToRight(const QWidget& dialog) {
    QList<QPushButton*> buttons = dialog.findChildren<QPushButton*>();
    std::sort(buttons.begin(), buttons.end(), [](QPushButton* a, QPushButton* b) { return a->x() < b->x(); });
    QStringList texts;
    for (const QPushButton* button : buttons) texts << button->text();
    return texts;
}

// The colours a dialog is drawn in, by name: its background and the text of its title.
struct DialogColours {
    // Colours are held as QColor::name() strings (#rrggbb), so they compare exactly and print
    // readably.
    QString background;
    QString title;
};

// The background comes from the dialog's palette, through whichever role the dialog paints its
// background with. With no dialogTitle label, the title colour is an empty string, which then
// fails the test's check against the theme colour.
DialogColours coloursOf(const QWidget& dialog) {
    const auto* title = dialog.findChild<QLabel*>(QStringLiteral("dialogTitle"));
    return {dialog.palette().color(dialog.backgroundRole()).name(),
            title ? title->palette().color(title->foregroundRole()).name() : QString()};
}

TEST_F(ScreensTest, SharedDialogsInBothThemes) {
    show();
    // Both arrays are indexed by the bool dark: light at 0, dark at 1.
    DialogColours prompts[2];
    DialogColours messages[2];
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        m_app.changeTheme(dark);
        // This is the title colour the theme is expected to give: navy in light, paleCyan in dark.
        const QString text = (dark ? ThemeColor::paleCyan : ThemeColor::navy).name();

        PasswordDialog prompt(
            PasMode::ModePIN, [](const SecretText&) { return PromptVerdict::KeepEntry; }, nullptr, &m_app);
        prompt.open();
        // The entry field is still empty here. OK leaves the dialog open and shows the
        // required-entry error checked below.
        QTest::mouseClick(prompt.okButton(), Qt::LeftButton);
        EXPECT_EQ(prompt.windowTitle(), QStringLiteral("ПИН код"));
        EXPECT_EQ(labelText(prompt, "dialogTitle"), QStringLiteral("ПИН код"));
        EXPECT_EQ(prompt.entryField()->placeholderText(), QStringLiteral("Введите ПИН код"));
        EXPECT_TRUE(prompt.errorLabel()->isVisible());
        EXPECT_EQ(prompt.errorLabel()->text(), QStringLiteral("Необходимо ввести ПИН код"));
        EXPECT_EQ(buttonsLeftToRight(prompt), (QStringList{QStringLiteral("Отмена"), QStringLiteral("ОК")}));
        prompts[dark] = coloursOf(prompt);
        EXPECT_EQ(prompts[dark].title, text);
        save(prompt, QStringLiteral("prompt_%1").arg(dark ? "dark" : "light"));

        // The arguments are the title, the text, then two button captions. The check below finds
        // "Отмена" at the left.
        MessageDialog message(QStringLiteral("Сообщение"),
                              QStringLiteral("Установлено значение PUK по умолчанию! Смените PUK!"),
                              QStringLiteral("Сменить PUK"), QStringLiteral("Отмена"), &m_app);
        message.open();
        EXPECT_EQ(labelText(message, "dialogTitle"), QStringLiteral("Сообщение"));
        EXPECT_EQ(labelText(message, "dialogText"),
                  QStringLiteral("Установлено значение PUK по умолчанию! Смените PUK!"));
        EXPECT_EQ(buttonsLeftToRight(message), (QStringList{QStringLiteral("Отмена"), QStringLiteral("Сменить PUK")}));
        messages[dark] = coloursOf(message);
        EXPECT_EQ(messages[dark].title, text);
        // Pixel (2,2), near the corner, proves that the palette colour is actually painted, not
        // just set.
        const QImage picture = message.grab().toImage();
        EXPECT_EQ(picture.pixelColor(2, 2).name(), messages[dark].background) << "the picture shows the theme's colour";
        save(message, QStringLiteral("message_%1").arg(dark ? "dark" : "light"));
    }
    // Each theme must give the dialogs a background of its own.
    EXPECT_NE(prompts[false].background, prompts[true].background);
    EXPECT_NE(messages[false].background, messages[true].background);
}

TEST_F(ScreensTest, StoredThemeIsAppliedAfterTheFirstFrame) {
    // The stored setting asks for the dark theme. The window must first appear in light and switch
    // only after its first frame.
    m_settings.setValue(QStringLiteral("darkTheme"), true);
    m_app.show();
    EXPECT_FALSE(m_app.isDarkTheme()) << "not before the first frame";
    EXPECT_TRUE(waitUntil([&] { return m_app.isDarkTheme(); }));
}

TEST_F(ScreensTest, MainPageInBothThemes) {
    show();
    MainPage* page = openMainPage(WorkMode::ModeDS);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(unnamedControls(page).empty());
    screenshot("main_light");
    m_app.changeTheme(true);
    screenshot("main_dark");
}

// At the narrowest window every tab shows its icon and whole name, with no scroll arrows on the bar.
TEST_F(ScreensTest, TabsShowWholeAtTheNarrowestWindow) {
    show();
    MainPage* page = openMainPage(WorkMode::ModeDS);
    ASSERT_NE(page, nullptr);
    // A width of 1 is clamped to the window's minimum width, which gives the narrowest window the
    // user can make.
    m_app.resize(1, m_app.height());
    // Posted layout requests are sent first, then the loop runs, so the tab bar has its final
    // geometry before it is measured.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QTabBar* bar = page->tabs()->tabBar();
    EXPECT_FALSE(bar->usesScrollButtons());
    for (int index = 0; index < bar->count(); ++index) {
        SCOPED_TRACE(index);
        const QRect tab = bar->tabRect(index);
        EXPECT_GE(tab.left(), 0);
        EXPECT_LE(tab.right(), bar->width() - 1) << "no tab runs past the bar";
        // A tab is wide enough when it holds its label's text advance plus its icon width. For
        // example, a 60-pixel name with a 16-pixel icon needs at least 76 pixels.
        EXPECT_GE(tab.width(), bar->fontMetrics().horizontalAdvance(bar->tabText(index)) + bar->iconSize().width())
            << "the whole name fits";
    }
    screenshot("main_narrowest");
}

// The app bar's menu opens at the window's right edge: it stays inside the window.
TEST_F(ScreensTest, MenusStayInsideTheWindow) {
    show();
    MainPage* page = openMainPage(WorkMode::ModeDS);
    ASSERT_NE(page, nullptr);
    QToolButton* menuButton = nullptr;
    // If several tool buttons carry a menu, the last one found is kept.
    for (QToolButton* button : page->findChildren<QToolButton*>()) {
        if (button->menu()) menuButton = button;
    }
    ASSERT_NE(menuButton, nullptr);
    QRect shownAt;
    // QToolButton::showMenu runs the menu's own event loop and returns only when the menu closes.
    // This timer fires inside that loop: it records where the menu opened and closes the menu, so
    // the call below can return.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        poll.stop();
        shownAt = menu->geometry();
        menu->close();
    });
    poll.start(20);
    menuButton->showMenu();
    // A null rectangle means the timer never saw the popup.
    ASSERT_FALSE(shownAt.isNull());
    EXPECT_TRUE(m_app.geometry().contains(shownAt))
        << "window " << m_app.geometry().x() << "+" << m_app.geometry().width() << ", menu " << shownAt.x() << "+"
        << shownAt.width();
}

TEST_F(ScreensTest, MainPageOpensOnTheDefaultModeAndNamesEachNewTab) {
    show();
    MainPage* page = openMainPage(WorkMode::ModeTT);
    ASSERT_NE(page, nullptr);
    // Tab indices follow the order of the tooltips below: the ModeTT default lands on index 1.
    EXPECT_EQ(page->tabs()->currentIndex(), 1);
    EXPECT_TRUE(m_ui.shownOfKind(QStringLiteral("snackbar")).isEmpty());
    EXPECT_EQ(page->tabs()->tabToolTip(0), QStringLiteral("Для себя"));
    EXPECT_EQ(page->tabs()->tabToolTip(1), QStringLiteral("Точка-точка"));
    EXPECT_EQ(page->tabs()->tabToolTip(2), QStringLiteral("Группа"));

    // Starting from index 1, each of these three switches changes the tab. That gives exactly
    // three snackbars, in the order checked.
    for (int index : {2, 0, 1}) page->tabs()->setCurrentIndex(index);
    QStringList shown;
    for (const auto& bar : m_ui.shownOfKind(QStringLiteral("snackbar"))) shown << bar.text;
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Режим группы"), QStringLiteral("Режим для себя"),
                                  QStringLiteral("Режим точка-точка")}));
}

// A file opened with the application waits on the first tab until the user names its mode; then a fresh form of
// that mode holds it for decryption. The back action forgets it.
TEST_F(ScreensTest, IncomingFileGoesToTheModeTheUserPicks) {
    // The file only needs to exist; 64 bytes of 'x' are enough for it to be handed to the page.
    const QString file = m_dir.filePath(QStringLiteral("letter.vnx"));
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(QByteArray(64, 'x'));
    }
    // There are two rounds. Picking "ТТ" should land on tab 1. An empty label stands for Escape
    // and should leave tab 0. Each round opens a new main page in place of the previous one.
    for (const auto& [label, tab] : {std::pair{"ТТ", 1}, {"", 0}}) {
        show();
        MainPage* page = openMainPage(WorkMode::ModeTT, file);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->tabs()->currentIndex(), 0);
        SelectModeDialog* dialog = nullptr;
        // The dialog comes from the page's deferred start, so the test polls for it. The lambda
        // also stores the dialog it finds.
        ASSERT_TRUE(waitUntil([&] { return (dialog = page->findChild<SelectModeDialog*>()) != nullptr; }));
        // label is a C string, so a first character of '\0' marks the empty case.
        if (*label == '\0') {
            QTest::keyClick(dialog, Qt::Key_Escape);
        } else {
            for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
                // QString::fromUtf8 is needed because the label is a UTF-8 Cyrillic literal.
                if (button->text() == QString::fromUtf8(label)) button->click();
            }
        }
        ASSERT_TRUE(waitUntil([&] { return page->findChild<SelectModeDialog*>() == nullptr; })) << label;
        EXPECT_EQ(page->tabs()->currentIndex(), tab) << label;
        int holding = 0;
        for (int index = 0; index < page->tabs()->count(); ++index) {
            auto* form = qobject_cast<CommonContainer*>(page->tabs()->widget(index));
            ASSERT_NE(form, nullptr);
            if (form->form().fileMode()) {
                ++holding;
                EXPECT_EQ(index, tab);
                EXPECT_EQ(form->form().workMode(), WorkMode::ModeTT);
                EXPECT_EQ(form->form().operation(), EncOperation::OpDecrypt);
            }
        }
        // After a pick, exactly one form holds the file: on the chosen tab, in mode TT, set to
        // decrypt. After Escape, no form holds it.
        EXPECT_EQ(holding, *label == '\0' ? 0 : 1) << label;
        EXPECT_EQ(page->tabs()->tabToolTip(tab), page->tabs()->tabText(tab));
        EXPECT_TRUE(unnamedControls(page).empty());
    }
}

// New forms start without a device session: the device is released, and over NFC the card is let go.
TEST_F(ScreensTest, NewFormsLetAContactlessCardGo) {
    // The fake plug-in records every call that arrives through m_messenger. The count checks below
    // see only calls made while it exists.
    FakeDevicePlugin device(&m_messenger);
    show();
    for (const bool nfc : {false, true}) {
        // Calls are cleared before each round, so the counts cover only that round's new forms.
        device.clearCalls();
        m_app.readerConnection().isNFC = nfc;
        ASSERT_NE(openMainPage(WorkMode::ModeDS), nullptr);
        EXPECT_EQ(device.count("Disconnect"), 3) << nfc;
        EXPECT_EQ(device.count("FinishNFC"), nfc ? 3 : 0) << nfc;
        // Disconnect and FinishNFC must be the only calls made. Any other method called would make
        // the total larger.
        EXPECT_EQ(device.methods().size(), device.count("Disconnect") + device.count("FinishNFC")) << nfc;
    }
}

TEST_F(ScreensTest, MainPageMenuInOrderAndStartPageForgetsTheDevice) {
    show();
    MainPage* page = openMainPage(WorkMode::ModeDS);
    ASSERT_NE(page, nullptr);
    // menuButton is only checked for existence; the menu itself comes from whichever tool button
    // carries one.
    auto* menuButton = page->findChild<QToolButton*>();
    QMenu* menu = nullptr;
    for (QToolButton* button : page->findChildren<QToolButton*>()) {
        if (button->menu()) menu = button->menu();
    }
    ASSERT_NE(menuButton, nullptr);
    ASSERT_NE(menu, nullptr);
    QStringList entries;
    for (QAction* action : menu->actions()) entries << action->text();
    EXPECT_EQ(entries, (QStringList{"Настройки", "Пароли", "Группы", "Сервис", "О приложении", "Блокнот",
                                    "Стартовая страница"}));

    // A PIN and a card serial are planted, so the test can see that leaving through the last entry
    // clears both.
    plantCachedPin(m_app.readerConnection(), testPin, QStringLiteral("0011223344AA01"));
    const ReaderConnection* before = &m_app.readerConnection();
    const QPointer<MainPage> leaving(page);
    menu->actions().last()->trigger();
    EXPECT_TRUE(waitUntil([&] { return leaving.isNull(); })) << "the main page is gone";
    // The app must keep the same ReaderConnection object across the return to the start screen.
    EXPECT_EQ(&m_app.readerConnection(), before) << "pages still refer to the one client";
    EXPECT_TRUE(cachedPin(m_app.readerConnection()).isEmpty());
    EXPECT_TRUE(m_app.readerConnection().last_cached_card_sn.isEmpty());
    EXPECT_NE(qobject_cast<MainForm*>(m_app.navigator().top()), nullptr);
    // A depth of 1 means only the start screen is left on the navigator.
    EXPECT_EQ(m_app.navigator().depth(), 1);
}

// A lock with nothing pending returns to the start screen as "Стартовая страница" does; with work pending the page
// stays, its shown pass phrase masked, and only the PIN goes.
TEST_F(ScreensTest, ALockLeavesThePagesOnlyWhenNothingIsPending) {
    show();
    // The pending round runs first. Its main page stays, and the second round's openMainPage
    // replaces it.
    for (const bool pending : {true, false}) {
        MainPage* page = openMainPage(WorkMode::ModeDS);
        ASSERT_NE(page, nullptr);
        plantCachedPin(m_app.readerConnection(), testPin, QStringLiteral("0011223344AA01"));
        QToolButton* eye = nullptr;
        for (QToolButton* button : page->findChildren<QToolButton*>()) {
            // Each tab may hold an eye button. Only the one visible on the current tab is taken.
            if (button->accessibleName() == QStringLiteral("Показать парольную фразу") && button->isVisibleTo(page))
                eye = button;
        }
        ASSERT_NE(eye, nullptr);
        auto* passPhrase = eye->parentWidget()->findChild<QLineEdit*>(QStringLiteral("passPhrase"));
        ASSERT_NE(passPhrase, nullptr);
        eye->click();
        ASSERT_EQ(passPhrase->echoMode(), QLineEdit::Normal);
        // The Hold lives to the end of the round. Its predicate returns true, so the app counts
        // work as pending while it exists. In the second round no Hold is made.
        std::optional<PendingWork::Hold> work;
        if (pending) work.emplace(&m_app.pendingWork(), [] { return true; });
        // A page open above the main page when the lock comes.
        auto* above = new QWidget;
        // This plain widget stands for a page pushed above the main page before the lock.
        m_app.navigator().push(above);

        const QPointer<MainPage> locked(page);
        m_app.sessionLock().lock();
        EXPECT_TRUE(cachedPin(m_app.readerConnection()).isEmpty()) << pending;
        if (pending) {
            EXPECT_EQ(m_app.navigator().top(), above);
            m_app.navigator().pop();
            EXPECT_EQ(passPhrase->echoMode(), QLineEdit::Password) << "the shown pass phrase is masked";
            EXPECT_EQ(m_app.readerConnection().last_cached_card_sn, QStringLiteral("0011223344AA01"))
                << "the device stays known: the next operation asks its PIN";
        } else {
            // Without pending work, the lock removes both the main page and the widget pushed
            // above it, leaving the start screen alone.
            EXPECT_TRUE(waitUntil([&] { return locked.isNull(); }));
            EXPECT_NE(qobject_cast<MainForm*>(m_app.navigator().top()), nullptr);
            EXPECT_EQ(m_app.navigator().depth(), 1);
        }
    }
}

TEST_F(ScreensTest, TheLockFollowsANewDelayAtOnce) {
    show();
    MainPage* page = openMainPage(WorkMode::ModeDS);
    ASSERT_NE(page, nullptr);
    // Ten minutes is the idle timeout before any setting is changed.
    EXPECT_EQ(m_app.sessionLock().idleTimeout(), std::chrono::minutes(10));
    // findChild returns the first QMenu under the page. The test relies on that being the menu
    // holding "Настройки".
    for (QAction* action : page->findChild<QMenu*>()->actions()) {
        if (action->text() == QStringLiteral("Настройки")) action->trigger();
    }
    auto* settings = qobject_cast<SettingsPage*>(m_app.navigator().top());
    ASSERT_NE(settings, nullptr);
    // The spin box value alone must change the lock, with no save and no leaving the page.
    settings->lockIdleMinutesBox()->setValue(3);
    EXPECT_EQ(m_app.sessionLock().idleTimeout(), std::chrono::minutes(3)) << "before the page is left";
}

// What the lock counts as the user: input from the window system, not events the application makes itself.
TEST(SessionLockInputTest, KeysAndClicksPutTheIdleLockOff) {
    using namespace std::chrono_literals;
    PendingWork work;
    // The lock reads time from this variable instead of a real clock, so the test moves time
    // forward by hand.
    std::chrono::milliseconds now{0};
    int locks = 0;
    SessionLock lock(work, {[&locks] { ++locks; }, [] { return true; }, [] {}}, [&now] { return now; });
    lock.setIdleTimeout(1min);
    // The filter is installed on the application, so the lock sees events sent to any object,
    // including the line edit.
    qApp->installEventFilter(&lock);
    QLineEdit edit;
    edit.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit, deadlineMs));
    const struct {
        const char* what;
        std::function<void()> event;
        bool isInput;
    } cases[] = {
        {"a key", [&edit] { QTest::keyClick(&edit, Qt::Key_A); }, true},
        {"a click", [&edit] { QTest::mouseClick(&edit, Qt::LeftButton); }, true},
        {"a repaint", [&edit] { edit.repaint(); }, false},
        {"a key the application sends itself",
         [&edit] {
             // A key event built and delivered with QApplication::sendEvent is not marked as
             // spontaneous. QTest's simulated keys and clicks are marked as coming from the window
             // system.
             QKeyEvent key(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, QStringLiteral("b"));
             QApplication::sendEvent(&edit, &key);
         },
         false},
    };
    // Each case starts fresh: activity at time t, an event at t+59s, then the check at t+118s. If
    // the event counts as input, only 59s of idleness has passed, under the 1-minute limit, so
    // there is no lock. Otherwise 118s has passed and the lock fires once.
    for (const auto& item : cases) {
        locks = 0;
        lock.userActive();
        now += 59s;
        item.event();
        now += 59s;
        lock.checkIdle();
        EXPECT_EQ(locks, item.isInput ? 0 : 1) << item.what;
    }
}

// No page widens the window: what needs more width than the user gave wraps or scrolls, and the window comes back as
// wide as it was, also after the widest page was open.
TEST_F(ScreensTest, EveryPageKeepsTheWidthTheUserGave) {
    show();
    // 480 pixels is the width every page must keep.
    m_app.resize(480, 700);
    MainPage* page = openMainPage(WorkMode::ModeDS);
    ASSERT_NE(page, nullptr);
    QMenu* menu = nullptr;
    for (QToolButton* button : page->findChildren<QToolButton*>()) {
        if (button->menu()) menu = button->menu();
    }
    ASSERT_NE(menu, nullptr);
    for (QAction* action : menu->actions()) {
        // Only these four entries are opened; any other entry is skipped.
        if (!QStringList{"Настройки", "Пароли", "Сервис", "О приложении"}.contains(action->text())) continue;
        SCOPED_TRACE(action->text().toStdString());
        action->trigger();
        QWidget* opened = m_app.navigator().top();
        ASSERT_NE(opened, page);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(m_app.width(), 480);
        // The opened page may not ask for more than 480 pixels. Otherwise the layout could widen
        // the window.
        EXPECT_LE(opened->minimumSizeHint().width(), 480);
        for (QWidget* child : opened->findChildren<QWidget*>()) {
            // Hidden children and menus are skipped. Menus are separate popups, outside the page's
            // area.
            if (!child->isVisibleTo(opened) || qobject_cast<QMenu*>(child)) continue;
            // The child's rectangle is mapped into the page's coordinates, so nesting depth does
            // not matter for the right-edge check.
            const QRect shown(child->mapTo(opened, QPoint(0, 0)), child->size());
            EXPECT_LE(shown.right(), opened->width() - 1)
                << child->metaObject()->className() << " " << child->objectName().toStdString() << " runs out";
        }
        save(m_app, QStringLiteral("width_") + opened->objectName());
        m_app.navigator().pop();
        // Popping may finish through queued events, so the test waits until the main page is on
        // top again.
        ASSERT_TRUE(waitUntil([&] { return m_app.navigator().top() == page; }));
    }
    m_app.close();
    // A new window built on the same settings must come back at the width the user last gave.
    MyApp again{&m_messenger, std::make_unique<ReaderConnection>(&m_messenger), m_settings, &m_ui, &m_ui};
    EXPECT_EQ(again.width(), 480);
}

TEST_F(ScreensTest, AFileTheApplicationWasOpenedWithIsOfferedAfterTheStart) {
    show();
    // The path is only remembered by the start screen here; the file does not need to exist for
    // this test.
    m_app.showStartScreen(QStringLiteral("/tmp/отчёт.pdf.vnx"));
    auto* form = qobject_cast<MainForm*>(m_app.navigator().top());
    ASSERT_NE(form, nullptr);
    form->openMainPage();  // as a successful start does
    ASSERT_TRUE(waitUntil([&] { return m_app.findChild<SelectModeDialog*>() != nullptr; }))
        << "the main page asks in which mode to decrypt it";
    // Rejecting closes the dialog, so no modal window is left open when the test ends.
    m_app.findChild<SelectModeDialog*>()->reject();
}

// keyapp FILE while this window is open: the second start hands the file over and ends; the start screen keeps it
// for after the start, the main page asks for its mode at once. A path that is no file brings only the window.
TEST_F(ScreensTest, ASecondStartHandsItsFileToTheOpenWindow) {
    QTemporaryDir runtime;  // the user's private runtime directory, where the socket lives
    ASSERT_TRUE(runtime.isValid());
    // The variable is set before any SingleInstance is made or any child is started. Children
    // inherit it through systemEnvironment(), so both processes use the socket path under the
    // temporary directory.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    SingleInstance instance(SingleInstance::defaultSocketPath());
    ASSERT_TRUE(instance.listen()) << instance.errorString().toStdString();
    // A second start that reaches this socket calls activate on the window under test.
    QObject::connect(&instance, &SingleInstance::activated, &m_app, &MyApp::activate);
    // Masking with every group and other read/write bit must leave no bits set.
    EXPECT_EQ(QFile::permissions(SingleInstance::defaultSocketPath()) &
                  (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
              QFile::Permissions())
        << "only the user reaches the socket";
    SingleInstance another(SingleInstance::defaultSocketPath());
    EXPECT_FALSE(another.listen()) << "a socket someone answers on is never taken over";

    // Runs the real executable without a display. Its output is forwarded to this test's console,
    // and it is passed one argument, or none when the argument is empty.
    const auto secondStart = [&](const QString& argument) {
        QProcess keyapp;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        keyapp.setProcessEnvironment(environment);
        keyapp.setProcessChannelMode(QProcess::ForwardedChannels);
        keyapp.start(QStringLiteral(KEYAPP_PATH), argument.isEmpty() ? QStringList() : QStringList{argument});
        // This window answers it, so the wait runs this event loop.
        EXPECT_TRUE(waitUntil([&] { return keyapp.state() == QProcess::NotRunning; })) << "it ended";
        // A normal exit with code 0 means the second start handed over its path and ended, instead
        // of opening a window of its own.
        EXPECT_EQ(keyapp.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(keyapp.exitCode(), 0);
    };
    const QString first = m_dir.filePath(QStringLiteral("отчёт 2024.txt.vnx"));
    // This name holds a newline, '#' and '%', so the handover must carry the path unaltered.
    const QString second = m_dir.filePath(QStringLiteral("second\nline #1%.vnx"));
    for (const QString& file : {first, second}) {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(QByteArray(64, 'x'));
    }

    show();
    secondStart(first);
    auto* form = qobject_cast<MainForm*>(m_app.navigator().top());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->incomingFile(), first);
    // A path with no file behind it, and a start with no argument, must both only bring the window
    // forward.
    secondStart(m_dir.filePath(QStringLiteral("missing.vnx")));
    secondStart({});
    EXPECT_EQ(form->incomingFile(), first) << "nothing replaced it";

    form->openMainPage();  // as a successful start does
    ASSERT_TRUE(waitUntil([&] { return m_app.findChild<SelectModeDialog*>() != nullptr; }));
    auto* page = qobject_cast<MainPage*>(m_app.navigator().top());
    ASSERT_NE(page, nullptr);
    page->findChild<SelectModeDialog*>()->reject();
    ASSERT_TRUE(waitUntil([&] { return page->findChild<SelectModeDialog*>() == nullptr; }));
    // Once the main page is open, a handed file must make it ask for the mode at once, not keep
    // the file for later.
    secondStart(second);
    ASSERT_TRUE(waitUntil([&] { return page->findChild<SelectModeDialog*>() != nullptr; }))
        << "the main page asks for the handed file's mode";
    page->findChild<SelectModeDialog*>()->reject();
}

TEST_F(ScreensTest, EscapeAndAltLeftGoBackWhereABackArrowIs) {
    show();
    m_app.activateWindow();
    // Key sequences need an active window; otherwise they have nowhere to go.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&m_app, deadlineMs));
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(QStringLiteral("Alt+Left"))}) {
        SCOPED_TRACE(keys.toString().toStdString());
        Navigator& navigator = m_app.navigator();
        auto* page = new QWidget;
        (new QVBoxLayout(page))
            ->addWidget(new AppBar(
                QStringLiteral("О приложении"), [&navigator] { navigator.pop(); }, nullptr, page));
        navigator.push(page);
        ASSERT_EQ(m_app.navigator().depth(), 2);
        // Keys go to whichever widget has focus; with none, they go to the window.
        QTest::keySequence(m_app.focusWidget() ? m_app.focusWidget() : &m_app, keys);
        EXPECT_EQ(m_app.navigator().depth(), 1);
    }
    // Escape sent to the start screen must leave the depth at 1.
    QTest::keyClick(m_app.navigator().top(), Qt::Key_Escape);
    EXPECT_EQ(m_app.navigator().depth(), 1) << "the start screen has no back arrow";
}

}  // namespace
