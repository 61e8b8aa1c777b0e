// SPDX-License-Identifier: GPL-3.0-or-later
#include "main_form.h"

#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "base/interaction.h"
#include "base/texts.h"
#include "card_utils/user_action.h"
#include "reader_connection/reader_connection.h"
#include "widgets/app_bar.h"
#include "widgets/buttons.h"
#include "widgets/top_dialog.h"

// Builds the app bar with its menu, the status label and two start buttons; each button calls
// start with its own connection kind.
MainForm::MainForm(ScreenContext screen, OpenMainPage openMainPage, const QString& incomingFile, QWidget* parent)
    : QWidget(parent), m_screen(screen), m_openMainPage(std::move(openMainPage)), m_incomingFile(incomingFile) {
    setObjectName(QStringLiteral("mainForm"));
    auto* menu = new QMenu(this);
    // The menu's only entry pushes the about page onto the shared navigator.
    menu->addAction(SharedText::aboutApplication, this,
                    [this] { m_screen.navigator.push(m_screen.screens.aboutPage(m_screen.navigator)); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* appBar = new AppBar(QString(), nullptr, menu, this);
    layout->addWidget(appBar);

    auto* centre = new QVBoxLayout;
    centre->setContentsMargins(32, 0, 32, 0);
    centre->setSpacing(28);
    m_status = new QLabel(QStringLiteral("Подключите устройство ВИРЕЛ и нажмите кнопку 'Старт'"), this);
    m_status->setObjectName(QStringLiteral("statusText"));
    m_status->setAlignment(Qt::AlignCenter);
    m_status->setWordWrap(true);
    QFont statusFont = m_status->font();
    statusFont.setPointSize(20);
    m_status->setFont(statusFont);
    m_nfcButton = new GradientButton(QStringLiteral("Старт с NFC"), this);
    m_nfcButton->setObjectName(QStringLiteral("startNfcButton"));
    m_usbButton = new GradientButton(QStringLiteral("Старт с USB"), this);
    m_usbButton->setObjectName(QStringLiteral("startUsbButton"));
    centre->addWidget(m_status);
    centre->addWidget(m_nfcButton, 0, Qt::AlignHCenter);
    centre->addWidget(m_usbButton, 0, Qt::AlignHCenter);

    // Equal stretches above and below keep the status and buttons vertically centred between the
    // app bar and the bottom.
    layout->addStretch();
    layout->addLayout(centre);
    layout->addStretch();

    setTabOrder(appBar->menuButton(), m_nfcButton);
    setTabOrder(m_nfcButton, m_usbButton);
    connect(m_nfcButton, &QPushButton::clicked, this, [this] { start(Connection::Nfc); });
    connect(m_usbButton, &QPushButton::clicked, this, [this] { start(Connection::Usb); });
}

QString MainForm::statusText() const { return m_status->text(); }

// The text is shown through displayText, so statusText can return something other than what was
// passed in.
void MainForm::setStatusText(const QString& text) { m_status->setText(displayText(text)); }

void MainForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Settings are read once, on the first show only, and only after control returns to the event
    // loop; until then m_settings keeps its default value.
    if (m_settingsRead) return;
    m_settingsRead = true;
    QTimer::singleShot(0, this, [this] { m_settings = getSavedSettings(m_screen.settings); });
}

void MainForm::start(Connection connection) {
    // One device operation at a time: presses during a running start are ignored.
    if (m_busy) return;
    m_busy = true;
    // A copy, so setting isNFC here leaves m_screen.card untouched for later starts.
    CardContext context = m_screen.card;
    context.reader.isNFC = connection == Connection::Nfc;
    // Both lambdas capture context and connection by reference, so they must not be kept past this
    // call.
    runUserAction(
        context.ui,
        [&] {
            // The start sequence gets this form as its StartScreen and reports back through
            // setStatusText, openPukChangePage and openMainPage.
            if (connection == Connection::Nfc)
                startApplNFC(context, *this);
            else
                startAppl(context, *this);
        },
        [&] { context.ui.closeProgress(); });
    m_busy = false;
}

void MainForm::openPukChangePage() {
    // The page goes on the shared navigator, and this call returns only when waitUntilClosed for
    // that page returns.
    QWidget* page = m_screen.screens.passwordChangePage(m_screen.navigator, PasChangeMode::changePUK);
    m_screen.navigator.push(page);
    m_screen.navigator.waitUntilClosed(page);
}

// Passes the settings read on first show and the latest incoming file; setIncomingFile may have
// replaced the one given at construction.
void MainForm::openMainPage() { m_openMainPage(m_settings, m_incomingFile); }
