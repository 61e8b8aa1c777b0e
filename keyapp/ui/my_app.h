#pragma once

#include <QList>
#include <QMainWindow>
#include <memory>

#include "card_utils/appl_settings.h"
#include "card_utils/card_context.h"

class Interaction;
class PageStack;
class QSettings;
class ReaderConnection;
class WidgetsInteraction;

namespace hostkit {
class BinaryMessenger;
}

// The shell: the window titled "VIREL NX" with its navigator, the theme, the one reader client and the
// application-wide state every screen shares.
class MyApp : public QMainWindow {
    Q_OBJECT
public:
    // interaction: the dialogs to use; the window's own Widgets dialogs when null.
    MyApp(hostkit::BinaryMessenger* messenger, std::unique_ptr<ReaderConnection> readerConnection, QSettings& settings,
          Interaction* interaction = nullptr);
    ~MyApp() override;

    PageStack& navigator() const { return *m_navigator; }
    Interaction& interaction() const { return *m_interaction; }
    QSettings& settings() const { return m_settings; }
    ReaderConnection& readerConnection() const { return *m_readerConnection; }
    hostkit::BinaryMessenger* messenger() const { return m_messenger; }
    CardContext cardContext();

    // Read by the encryption forms at each operation; the main page fills it after its first frame.
    ApplSettings& applSettings() { return m_applSettings; }

    // Forgets every cached secret and the device identity.
    void replaceReaderConnection();

    void changeTheme(bool dark);
    bool isDarkTheme() const;

    void showStartScreen();
    void openMainPage(const ApplSettings& settings, bool verified, const QString& incomingFile);
    // Pushes a page that says what will be there; returns it so a caller can wait for it to close.
    QWidget* pushPlaceholder(const QString& title, const QString& note);
    // Blocks until the page has left the navigator.
    void waitUntilClosed(QWidget* page);

signals:
    void themeChanged(bool dark);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void adoptReaderConnection(std::unique_ptr<ReaderConnection> readerConnection);

    hostkit::BinaryMessenger* m_messenger;
    std::unique_ptr<ReaderConnection> m_readerConnection;
    QSettings& m_settings;
    PageStack* m_navigator;
    std::unique_ptr<WidgetsInteraction> m_ownInteraction;
    Interaction* m_interaction;
    QList<GroupRecord> m_groupList;
    ApplSettings m_applSettings;
    bool m_themeRead = false;
};
