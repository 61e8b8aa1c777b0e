#include "my_app.h"

#include <QApplication>
#include <QDialog>
#include <QSettings>
#include <QTimer>
#include <QVBoxLayout>

#include "card_utils/group_list.h"
#include "main_form.h"
#include "main_page/main_page.h"
#include "page_stack.h"
#include "platform/desktop_services.h"
#include "platform/widgets_interaction.h"
#include "reader_connection/reader_connection.h"
#include "widgets/placeholder_page.h"
#include "widgets/theme.h"

namespace {

constexpr QSize initialSize{480, 820};

}  // namespace

MyApp::MyApp(hostkit::BinaryMessenger* messenger, std::unique_ptr<ReaderConnection> readerConnection,
             QSettings& settings, Interaction* interaction, PlatformServices* platform)
    : m_messenger(messenger),
      m_readerConnection(std::move(readerConnection)),
      m_settings(settings),
      m_navigator(new PageStack(this)) {
    setWindowTitle(QStringLiteral("VIREL NX"));
    setObjectName(QStringLiteral("myApp"));
    resize(initialSize);
    setCentralWidget(m_navigator);
    if (interaction) {
        m_interaction = interaction;
    } else {
        m_ownInteraction = std::make_unique<WidgetsInteraction>(this);
        m_ownInteraction->setForgotPasswordAction([this](PasMode mode, QWidget* prompt) {
            // The page opens above the prompt, which is still there when the user comes back.
            QDialog window(prompt);
            window.setWindowTitle(windowTitle());
            auto* layout = new QVBoxLayout(&window);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->addWidget(new PlaceholderPage(
                mode == PasMode::ModePIN ? QStringLiteral("Пароли") : QStringLiteral("Пароль Блокнота"),
                QStringLiteral("Здесь будут смена и разблокировка паролей ВИРЕЛ."), [&window] { window.accept(); },
                &window));
            window.resize(m_navigator->size());
            window.exec();
        });
        m_interaction = m_ownInteraction.get();
    }
    if (platform) {
        m_platform = platform;
    } else {
        m_ownPlatform = std::make_unique<DesktopServices>(this);
        m_platform = m_ownPlatform.get();
    }
    m_readerConnection->setDeviceChangedHandler([this] { ClearGroupList(m_groupList); });
    showStartScreen();
}

MyApp::~MyApp() = default;

ScreenContext MyApp::screenContext() {
    return ScreenContext{*m_navigator, CardContext{*m_interaction, *m_platform, *m_readerConnection, m_groupList},
                         m_settings, m_applSettings, m_messenger};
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

void MyApp::showStartScreen() {
    m_navigator->replace(new MainForm(
        screenContext(),
        [this](const ApplSettings& settings, const QString& incomingFile) { openMainPage(settings, incomingFile); }));
}

void MyApp::openMainPage(const ApplSettings& settings, const QString& incomingFile) {
    m_navigator->replace(new MainPage(screenContext(), settings, true, incomingFile, [this] { returnToStart(); }));
}

void MyApp::returnToStart() {
    m_readerConnection->forget();
    showStartScreen();
}
