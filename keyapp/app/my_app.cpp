// SPDX-License-Identifier: GPL-3.0-or-later
#include "my_app.h"

#include <QApplication>
#include <QCloseEvent>
#include <QScreen>
#include <QSessionManager>
#include <QSettings>
#include <QShortcut>
#include <QSpinBox>
#include <QThread>
#include <QTimer>

#include "base/session_lock.h"
#include "base/texts.h"
#include "card_utils/group_list.h"
#include "duplicate/dubl_card_page.h"
#include "groups/group_management_page.h"
#include "main_form.h"
#include "main_page/main_page.h"
#include "notepad/notepad.h"
#include "notepad/notepad_flows.h"
#include "notepad/notepad_page.h"
#include "page_dialog.h"
#include "page_stack.h"
#include "passwords/password_change_page.h"
#include "passwords/password_change_select_page.h"
#include "platform/desktop_services.h"
#include "platform/screen_lock_signals.h"
#include "platform/widgets_interaction.h"
#include "reader_connection/reader_connection.h"
#include "service/about_application_page.h"
#include "service/device_settings_page.h"
#include "service/settings_page.h"
#include "widgets/app_bar.h"
#include "widgets/entry_field.h"
#include "widgets/menu_placement.h"
#include "widgets/theme.h"

namespace {

constexpr QSize initialSize{480, 820};
// Room the window manager's frame and a panel take from the screen's height.
constexpr int frameAllowance = 60;
const QString geometryKey = QStringLiteral("windowGeometry");
// How long sharing waits for the desktop to name an application for the file before it tries the hand-off anyway.
constexpr std::chrono::seconds desktopQueryTime{3};
// How often a close that waits for an action on the stack to return looks again.
constexpr std::chrono::milliseconds unwindPollTime{50};

}  // namespace

MyApp::MyApp(hostkit::BinaryMessenger* messenger, std::unique_ptr<ReaderConnection> readerConnection,
             QSettings& settings, Interaction* interaction, PlatformServices* platform)
    : m_messenger(messenger),
      m_readerConnection(std::move(readerConnection)),
      m_settings(settings),
      m_navigator(new PageStack(this)),
      m_clipboard(messenger) {
    setWindowTitle(SharedText::productName);
    setObjectName(QStringLiteral("myApp"));
    // The launcher's icon, also for the dialogs and the window list.
    QIcon icon;
    for (const int size : {16, 32, 48, 64, 128, 256})
        icon.addPixmap(svgPixmap(QStringLiteral(":/images/app-icon.svg"), size, 1.0));
    QApplication::setWindowIcon(icon);
    placeWindow();
    // Ctrl+Q and the desktop session ending ask what closing the window asks. Ctrl+Q on every desktop: the platform's
    // own quit keys are none where its theme follows another system's conventions.
    new QShortcut(QKeySequence(QStringLiteral("Ctrl+Q")), this, this, &QWidget::close, Qt::ApplicationShortcut);
    // Qt's own answer to the session ending closes the windows: the window would ask a second time.
    QGuiApplication::setFallbackSessionManagementEnabled(false);
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& manager) {
        sessionEnding(manager.allowsInteraction(), [&manager] { manager.cancel(); });
        manager.release();
    });
    qApp->installEventFilter(new MenuPlacement(this));
    setCentralWidget(m_navigator);
    if (interaction) {
        m_interaction = interaction;
    } else {
        m_ownInteraction = std::make_unique<WidgetsInteraction>(this);
        m_ownInteraction->setForgotPasswordAction([this](PasMode mode, QWidget* prompt) {
            openAbovePrompt(prompt, [mode](ScreenContext screen) -> QWidget* {
                if (mode == PasMode::ModePasNote) return new PasswordChangePage(screen, PasChangeMode::unblockPasNote);
                return new PasswordChangeSelectPage(screen);
            });
        });
        m_interaction = m_ownInteraction.get();
    }
    if (platform) {
        m_platform = platform;
    } else {
        m_ownPlatform = std::make_unique<DesktopServices>(this, m_settings, desktopQueryTime);
        m_platform = m_ownPlatform.get();
    }
    tieGroupListToDevice(*m_readerConnection, m_groupList, &m_deviceChanges);
    // A PIN left cached for a token taken out would wait, usable, for whoever plugs it in next.
    m_readerConnection->watchCachedDevice([this] { emit m_deviceChanges.cachedDeviceLeft(); });
    setUpLock();
    showStartScreen();
}

// The pages go before the registries they are entered in.
MyApp::~MyApp() { delete m_navigator; }

void MyApp::setUpLock() {
    m_lock = new SessionLock(m_pendingWork,
                             SessionLock::Actions{[this] { secureSecrets(); }, [this] { return atTopLevel(); },
                                                  [this] {
                                                      // The start screen has nothing to leave.
                                                      if (qobject_cast<MainPage*>(m_navigator->widget(0)))
                                                          returnToStart();
                                                  }},
                             SessionLock::steadyClock, this);
    m_lock->setIdleTimeout(std::chrono::minutes(getSavedSettings(m_settings).lockIdleMinutes));
    qApp->installEventFilter(m_lock);
    connect(&m_deviceChanges, &DeviceChanges::cachedDeviceLeft, m_lock, &SessionLock::lock);
    auto* screen = new ScreenLockSignals(QDBusConnection::sessionBus(), QDBusConnection::systemBus(), this);
    connect(screen, &ScreenLockSignals::screenLocked, m_lock, &SessionLock::lock);
    QTimer::singleShot(0, this, [this] { m_topLoopLevel = QThread::currentThread()->loopLevel(); });
}

void MyApp::secureSecrets() {
    maskShownSecrets();
    m_clipboard.clearCopiedSecret();
    m_readerConnection->dropCachedSecrets();
}

bool MyApp::atTopLevel() const { return QThread::currentThread()->loopLevel() <= m_topLoopLevel; }

ScreenContext MyApp::screenContext(Navigator& navigator) {
    const CardContext card{*m_interaction,     *m_platform,      *m_readerConnection, m_groupList,
                           waitKeepingUiAlive, &m_deviceChanges, &m_pendingWork};
    return ScreenContext{navigator, *this, card, m_settings, m_applSettings, m_messenger};
}

ScreenContext MyApp::screenContext() { return screenContext(*m_navigator); }

void MyApp::openAbovePrompt(QWidget* prompt, const std::function<QWidget*(ScreenContext)>& makePage) {
    // The prompt is still there when the user comes back.
    PageDialog window(prompt);
    window.setWindowTitle(windowTitle());
    window.push(makePage(screenContext(window)));
    window.setGeometry(QRect(m_navigator->mapToGlobal(QPoint(0, 0)), m_navigator->size()));
    window.exec();
}

QWidget* MyApp::passwordsPage(Navigator& navigator) { return new PasswordChangeSelectPage(screenContext(navigator)); }

QWidget* MyApp::passwordChangePage(Navigator& navigator, PasChangeMode mode) {
    return new PasswordChangePage(screenContext(navigator), mode);
}

QWidget* MyApp::deviceSettingsPage(Navigator& navigator) {
    return new DeviceSettingsPage(screenContext(navigator), m_readerConnection->GetCardVer());
}

QWidget* MyApp::settingsPage(Navigator& navigator, std::function<void(const ApplSettings&)> onClosed) {
    auto* page = new SettingsPage(screenContext(navigator), std::move(onClosed));
    // The lock follows a new delay at once: a lock may close the page before its back arrow does.
    connect(page->lockIdleMinutesBox(), qOverload<int>(&QSpinBox::valueChanged), m_lock,
            [this](int minutes) { m_lock->setIdleTimeout(std::chrono::minutes(minutes)); });
    return page;
}

QWidget* MyApp::aboutPage(Navigator& navigator) { return new AboutApplicationPage(screenContext(navigator)); }

QWidget* MyApp::duplicatePage(Navigator& navigator) {
    return new DublCardPage(
        screenContext(navigator),
        NotepadCopy{
            [](QByteArray& bytes, ReaderConnection& client) { return Notepad().DublNoteGet(bytes, client); },
            [](const QByteArray& bytes, ReaderConnection& client) { return Notepad().DublNoteSet(bytes, client); }});
}

QWidget* MyApp::groupsPage(Navigator& navigator) { return new GroupManagementPage(screenContext(navigator)); }

QWidget* MyApp::notepadPage(Navigator& navigator) {
    ScreenContext screen = screenContext(navigator);
    std::unique_ptr<Notepad> notepad = NotepadOpen(screen.card);
    return notepad ? new NotepadPage(screen, std::move(notepad)) : nullptr;
}

void MyApp::placeWindow() {
    if (restoreGeometry(m_settings.value(geometryKey).toByteArray())) return;
    // A first start: the product's tall window, but never taller than the screen it opens on.
    const QRect available = screen()->availableGeometry();
    resize(initialSize.width(), qMin(initialSize.height(), available.height() - frameAllowance));
}

bool MyApp::settleBeforeQuit() { return m_pendingWork.settle(); }

void MyApp::sessionEnding(bool mayAsk, const std::function<void()>& keepSession) {
    // Unasked, nothing can be saved: the session ends as the desktop says.
    if (!mayAsk) return;
    if (!settleBeforeQuit()) {
        keepSession();
        return;
    }
    m_settings.setValue(geometryKey, saveGeometry());
}

void MyApp::closeEvent(QCloseEvent* event) {
    if (!m_quitSettled && !settleBeforeQuit()) {
        event->ignore();
        return;
    }
    if (!atTopLevel()) {
        // An action is still on the stack (a cancelled file operation removing its partial output, a device call):
        // the window closes once it has returned, so nothing it does is cut off.
        m_quitSettled = true;
        event->ignore();
        QTimer::singleShot(unwindPollTime, this, &QWidget::close);
        return;
    }
    m_settings.setValue(geometryKey, saveGeometry());
    QMainWindow::closeEvent(event);
}

void MyApp::changeTheme(bool dark) { Theme::apply(*qApp, dark); }

bool MyApp::isDarkTheme() const { return Theme::isDark(); }

void MyApp::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (m_themeRead) return;
    m_themeRead = true;
    // The stored choice is read after the first frame; until then, and when none is stored, the system's stands.
    QTimer::singleShot(0, this, [this] {
        if (const auto dark = getSavedDarkTheme(m_settings); dark && *dark != isDarkTheme()) changeTheme(*dark);
    });
}

void MyApp::showStartScreen(const QString& incomingFile) {
    m_navigator->replace(new MainForm(
        screenContext(), [this](const ApplSettings& settings, const QString& file) { openMainPage(settings, file); },
        incomingFile));
}

void MyApp::openMainPage(const ApplSettings& settings, const QString& incomingFile) {
    m_navigator->replace(new MainPage(screenContext(), settings, true, incomingFile, [this] { returnToStart(); }));
}

void MyApp::activate(const QString& incomingFile) {
    if (isMinimized()) showNormal();
    raise();
    activateWindow();
    if (incomingFile.isEmpty()) return;
    // The start screen or the main page is always the navigator's first page.
    QWidget* base = m_navigator->widget(0);
    if (auto* page = qobject_cast<MainPage*>(base))
        page->offerIncomingFile(incomingFile);
    else if (auto* form = qobject_cast<MainForm*>(base))
        form->setIncomingFile(incomingFile);
}

void MyApp::returnToStart() {
    m_readerConnection->forget();
    // A lock comes whatever page is open: none of them stays behind above the start screen.
    while (m_navigator->depth() > 1) m_navigator->pop();
    showStartScreen();
}
