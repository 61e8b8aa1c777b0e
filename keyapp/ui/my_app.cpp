/*
 * Builds the window's shell: a PageStack as central widget, an Interaction that is either supplied
 * or made and owned here as a WidgetsInteraction, and the reader connection, whose device-change
 * handler clears the cached group list. Screens change by replacing the stack's top page, while
 * placeholders are pushed and popped. waitUntilClosed spins a nested event loop until the stack's
 * popped signal names a given page. The stored theme is applied once, just after the first show.
 */
#include "my_app.h"

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QSettings>
#include <QTimer>
#include <QVBoxLayout>

#include "card_utils/group_list.h"
#include "main_form.h"
#include "main_page.h"
#include "page_stack.h"
#include "placeholder_page.h"
#include "reader_connection/reader_connection.h"
#include "theme.h"
#include "widgets_interaction.h"

namespace {

constexpr QSize initialSize{480, 820};

}  // namespace

MyApp::MyApp(hostkit::BinaryMessenger* messenger, std::unique_ptr<ReaderConnection> readerConnection,
             QSettings& settings, Interaction* interaction)
    : m_messenger(messenger), m_settings(settings), m_navigator(new PageStack(this)) {
    setWindowTitle(QStringLiteral("VIREL NX"));
    setObjectName(QStringLiteral("myApp"));
    resize(initialSize);
    setCentralWidget(m_navigator);
    // A supplied interaction is only pointed to. Without one, the window makes and owns a
    // WidgetsInteraction, and m_interaction points into it.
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
            // Sized like the navigator so the page covers the same area as a pushed page would.
            window.resize(m_navigator->size());
            // exec blocks in a local event loop, so the stack-held dialog and the reference to it
            // captured by the back action stay valid until accept ends the loop.
            window.exec();
        });
        m_interaction = m_ownInteraction.get();
    }
    adoptReaderConnection(std::move(readerConnection));
    showStartScreen();
}

MyApp::~MyApp() = default;

// Built anew on each call from the current interaction, reader connection and group list.
CardContext MyApp::cardContext() { return CardContext{*m_interaction, *m_readerConnection, m_groupList}; }

void MyApp::adoptReaderConnection(std::unique_ptr<ReaderConnection> readerConnection) {
    m_readerConnection = std::move(readerConnection);
    // Whatever device the connection reports next, the cached group list is emptied first.
    m_readerConnection->setDeviceChangedHandler([this] { ClearGroupList(m_groupList); });
}

// The old connection is destroyed when the unique_ptr is reassigned; the new one gets the same
// device-change handler.
void MyApp::replaceReaderConnection() { adoptReaderConnection(std::make_unique<ReaderConnection>(m_messenger)); }

void MyApp::changeTheme(bool dark) {
    Theme::apply(*qApp, dark);
    emit themeChanged(dark);
}

bool MyApp::isDarkTheme() const { return Theme::isDark(); }

void MyApp::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Only the first show reads the stored theme; later shows skip it.
    if (m_themeRead) return;
    m_themeRead = true;
    // The stored choice is read after the first frame; until then, and when none is stored, the system's stands.
    QTimer::singleShot(0, this, [this] {
        // Changes only when a choice is stored and differs from the current theme, so themeChanged
        // is not emitted needlessly: stored dark while dark already shows does nothing.
        if (const auto dark = getSavedDarkTheme(m_settings); dark && *dark != isDarkTheme()) changeTheme(*dark);
    });
}

// replace swaps the top page, so repeated calls do not pile start screens on the stack.
void MyApp::showStartScreen() { m_navigator->replace(new MainForm(*this)); }

void MyApp::openMainPage(const ApplSettings& settings, bool verified, const QString& incomingFile) {
    m_navigator->replace(new MainPage(*this, settings, verified, incomingFile));
}

QWidget* MyApp::pushPlaceholder(const QString& title, const QString& note) {
    // Back pops the stack, which removes and deletes the top page; when it is the only page, pop
    // keeps it.
    auto* page = new PlaceholderPage(title, note, [this] { m_navigator->pop(); });
    m_navigator->push(page);
    return page;
}

void MyApp::waitUntilClosed(QWidget* page) {
    QEventLoop loop;
    // Only the pop of this very page ends the loop, and pops of other pages are ignored. If the
    // page never leaves, the call never returns. The connection is tied to the loop and goes with
    // it.
    connect(m_navigator, &PageStack::popped, &loop, [&loop, page](QWidget* gone) {
        if (gone == page) loop.quit();
    });
    loop.exec();
}
