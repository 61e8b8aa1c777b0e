// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>
#include <functional>

#include "base/appl_settings.h"
#include "widgets/screen_context.h"

class AppBar;
class QMenu;
class QTabWidget;

// The working screen after a successful start: one tab per work mode and the menu to every other screen.
class MainPage : public QWidget {
    Q_OBJECT
public:
    // returnToStart: "Стартовая страница", which forgets the device and shows the start screen.
    MainPage(ScreenContext screen, const ApplSettings& settings, bool verified, const QString& incomingFile,
             std::function<void()> returnToStart, QWidget* parent = nullptr);

    QTabWidget* tabs() const { return m_tabs; }

    // A file the application was asked to open while this page lives: the mode question comes as soon as the user
    // is back on this page with no dialog open, so a running operation's form is never replaced.
    void offerIncomingFile(const QString& file);

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The form of tab index, holding an incoming file when one is given.
    void placeForm(int index, const QString& incomingFile);
    // A file another application opened with this one: the user picks the mode it is decrypted in.
    void askModeForIncomingFile();
    void askModeWhenIdle();
    void buildMenu(QMenu* menu);
    void refreshTabIcons();
    // The serial number of the token in use in the title's tooltip.
    void showDeviceInUse(const QString& serialNumber);
    void openGroups();
    // Reads the device's notepad and opens it.
    void openNotepad();
    // The settings page's values when it closes: the forms read them from their next operation on.
    void takeSettings(const ApplSettings& values);
    void returnToStart();

    ScreenContext m_screen;
    std::function<void()> m_returnToStart;
    ApplSettings m_startSettings;
    QString m_incomingFile;
    AppBar* m_appBar;
    QTabWidget* m_tabs;
    bool m_settingsRead = false;
    bool m_busy = false;
};
