// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include "service/settings_model.h"
#include "widgets/screen_context.h"

class QAbstractButton;
class QCheckBox;
class QLabel;
class QSpinBox;

// "Настройки": the pass phrase questions, the theme, the lock and clipboard delays, the default mode and the default
// directory. Every change is stored at once; leaving the page hands its values to onClosed.
class SettingsPage : public QWidget {
    Q_OBJECT
public:
    SettingsPage(ScreenContext screen, std::function<void(const ApplSettings&)> onClosed, QWidget* parent = nullptr);

    QCheckBox* askNullPasPhrSwitch() const { return m_askNullPasPhr; }
    QCheckBox* askRepeatPasPhrSwitch() const { return m_askRepeatPasPhr; }
    QCheckBox* darkThemeSwitch() const { return m_darkTheme; }
    QSpinBox* lockIdleMinutesBox() const { return m_lockIdleMinutes; }
    QSpinBox* clipboardClearSecondsBox() const { return m_clipboardClearSeconds; }
    QAbstractButton* modeButton(WorkMode mode) const;
    QAbstractButton* directoryButton() const { return m_directoryButton; }
    QLabel* directoryLabel() const { return m_directory; }

private:
    void leave();
    void chooseDirectory();
    void showDirectory();

    ScreenContext m_screen;
    std::function<void(const ApplSettings&)> m_onClosed;
    SettingsModel m_model;
    QCheckBox* m_askNullPasPhr;
    QCheckBox* m_askRepeatPasPhr;
    QCheckBox* m_darkTheme;
    QSpinBox* m_lockIdleMinutes;
    QSpinBox* m_clipboardClearSeconds;
    QList<QPair<WorkMode, QAbstractButton*>> m_modeButtons;
    QAbstractButton* m_directoryButton;
    QLabel* m_directory;
};
