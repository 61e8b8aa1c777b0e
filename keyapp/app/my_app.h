// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QMainWindow>
#include <functional>
#include <memory>

#include "base/appl_settings.h"
#include "base/card_context.h"
#include "base/device_changes.h"
#include "base/pending_work.h"
#include "copy_text/copy_text.h"
#include "widgets/screen_context.h"
#include "widgets/screens.h"

class DesktopServices;
class Interaction;
class PageStack;
class PlatformServices;
class QSettings;
class ReaderConnection;
class SessionLock;
class WidgetsInteraction;

namespace hostkit {
class BinaryMessenger;
}

// The shell: the window titled "VIREL NX" with its navigator, the theme, the one reader client and the
// application-wide state every screen shares.
class MyApp : public QMainWindow, private Screens {
    Q_OBJECT
public:
    // interaction, platform: the dialogs and the platform services to use; the window's own when null.
    MyApp(hostkit::BinaryMessenger* messenger, std::unique_ptr<ReaderConnection> readerConnection, QSettings& settings,
          Interaction* interaction = nullptr, PlatformServices* platform = nullptr);
    ~MyApp() override;

    PageStack& navigator() const { return *m_navigator; }
    ReaderConnection& readerConnection() const { return *m_readerConnection; }
    SessionLock& sessionLock() const { return *m_lock; }
    // What closing the pages now would lose.
    PendingWork& pendingWork() { return m_pendingWork; }

    // Every way out (the window's close button, Ctrl+Q, the desktop session ending) asks this first: each piece of
    // work that quitting would lose asks its own question, as its back arrow does, and acts on the answer (saves,
    // discards, cancels). True when the application may quit.
    bool settleBeforeQuit();
    // The desktop session ends. mayAsk: the session manager lets the application ask; keepSession refuses the end.
    void sessionEnding(bool mayAsk, const std::function<void()>& keepSession);

    void changeTheme(bool dark);
    bool isDarkTheme() const;

    // incomingFile: a file the application was opened with; the main page offers it for decryption.
    void showStartScreen(const QString& incomingFile = {});
    // The main page after a successful start, with the settings read then and a file another application opened.
    void openMainPage(const ApplSettings& settings, const QString& incomingFile);
    // A later start of the application: the window comes forward, and its file (if any) is offered for decryption —
    // after the start when the device is not started yet.
    void activate(const QString& incomingFile);

protected:
    void showEvent(QShowEvent* event) override;
    // Asks settleBeforeQuit first. The window comes back where and as large as it was closed.
    void closeEvent(QCloseEvent* event) override;

private:
    void placeWindow();

    QWidget* passwordsPage(Navigator& navigator) override;
    QWidget* passwordChangePage(Navigator& navigator, PasChangeMode mode) override;
    QWidget* deviceSettingsPage(Navigator& navigator) override;
    QWidget* settingsPage(Navigator& navigator, std::function<void(const ApplSettings&)> onClosed) override;
    QWidget* aboutPage(Navigator& navigator) override;
    QWidget* duplicatePage(Navigator& navigator) override;
    QWidget* groupsPage(Navigator& navigator) override;
    QWidget* notepadPage(Navigator& navigator) override;

    // The pages of the navigator, or of a window above the main one.
    ScreenContext screenContext(Navigator& navigator);
    ScreenContext screenContext();
    void returnToStart();
    // Locks on idleness, the screen locking and the token with the cached PIN leaving, as the settings say.
    void setUpLock();
    // The lock's part that never loses anything: no secret left cached, shown or on the clipboard.
    void secureSecrets();
    // No action waits on the stack in a loop of its own (a dialog, a device call): its pages may go.
    bool atTopLevel() const;
    // The page behind the password prompt's link, in a window above the prompt.
    void openAbovePrompt(QWidget* prompt, const std::function<QWidget*(ScreenContext)>& makePage);

    hostkit::BinaryMessenger* m_messenger;
    std::unique_ptr<ReaderConnection> m_readerConnection;
    QSettings& m_settings;
    PageStack* m_navigator;
    std::unique_ptr<WidgetsInteraction> m_ownInteraction;
    std::unique_ptr<DesktopServices> m_ownPlatform;
    Interaction* m_interaction;
    PlatformServices* m_platform;
    QList<GroupRecord> m_groupList;
    DeviceChanges m_deviceChanges;
    PendingWork m_pendingWork;
    ApplSettings m_applSettings;
    // Takes a secret copied from the notepad off the clipboard when the application locks.
    CopyText m_clipboard;
    SessionLock* m_lock;
    // The event loop level of the application's own loop, learnt from the first call it delivers.
    int m_topLoopLevel = 1;
    bool m_themeRead = false;
    // The questions of the way out were answered: a cancelled operation still unwinding, the window closes after it.
    bool m_quitSettled = false;
};
