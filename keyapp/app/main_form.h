// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>
#include <functional>

#include "base/appl_settings.h"
#include "card_utils/start_sequence.h"
#include "widgets/screen_context.h"

class GradientButton;
class QLabel;

// The start screen: status text, "Старт с NFC" and "Старт с USB".
class MainForm : public QWidget, public StartScreen {
    Q_OBJECT
public:
    // openMainPage: replaces this screen by the main page with the settings read at start and an incoming file.
    using OpenMainPage = std::function<void(const ApplSettings& settings, const QString& incomingFile)>;

    // incomingFile: a file the application was opened with, handed to the main page after the start.
    MainForm(ScreenContext screen, OpenMainPage openMainPage, const QString& incomingFile = {},
             QWidget* parent = nullptr);

    void setStatusText(const QString& text) override;
    void openPukChangePage() override;
    void openMainPage() override;

    QString statusText() const;
    QString incomingFile() const { return m_incomingFile; }
    // A file the application was asked to open later: it replaces an earlier one.
    void setIncomingFile(const QString& file) { m_incomingFile = file; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    enum class Connection { Usb, Nfc };
    void start(Connection connection);

    ScreenContext m_screen;
    OpenMainPage m_openMainPage;
    QLabel* m_status;
    GradientButton* m_nfcButton;
    GradientButton* m_usbButton;
    ApplSettings m_settings;
    QString m_incomingFile;
    bool m_settingsRead = false;
    bool m_busy = false;
};
