/*
 * The start screen, at once a widget and the StartScreen that the start sequence drives through
 * setStatusText, openPukChangePage and openMainPage. It keeps a reference to the shell, its status
 * label and two start buttons, and state carried between starts.
 */
#pragma once

#include <QWidget>

#include "card_utils/appl_settings.h"
#include "card_utils/start_sequence.h"

class GradientButton;
class MyApp;
class QLabel;

// The start screen: status text, "Старт с NFC" and "Старт с USB".
class MainForm : public QWidget, public StartScreen {
    Q_OBJECT
public:
    explicit MainForm(MyApp& app, QWidget* parent = nullptr);

    void setStatusText(const QString& text) override;
    void openPukChangePage() override;
    void openMainPage() override;

    QString statusText() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    enum class Connection { Usb, Nfc };
    void start(Connection connection);

    MyApp& m_app;
    QLabel* m_status;
    GradientButton* m_nfcButton;
    GradientButton* m_usbButton;
    ApplSettings m_settings;
    QString m_incomingFile;
    bool m_settingsRead = false;
    bool m_busy = false;
};
