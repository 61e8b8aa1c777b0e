// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>

#include "base/platform_services.h"
#include "screen_wake_lock.h"

class QFileDialog;
class QSettings;
class QWidget;

// The desktop's pickers over the main window, its hand-offs to other applications and the screen-saver inhibition.
// The pickers open in the last folder used, which settings keeps across starts, and show their columns whole.
class DesktopServices : public PlatformServices {
public:
    // queryTime: how long the desktop may take to name the application for a file type; one that does not
    // answer in that time is taken to have one, and the hand-off is tried.
    DesktopServices(QWidget* window, QSettings& settings, std::chrono::milliseconds queryTime);

    void setWakeLock(bool on) override;
    std::optional<QString> chooseOpenFile(const QString& title) override;
    std::optional<QString> chooseSaveFile(const QString& title, const QString& suggestedPath) override;
    std::optional<QString> chooseDirectory(const QString& title, const QString& startDir) override;
    std::optional<QString> shareFile(const QString& path, const QString& mimeType) override;
    std::optional<QString> viewFile(const QString& path) override;
    void openUrl(const QString& url) override;

private:
    // Runs the picker in startDir, or in the last folder used when that is empty, with name proposed; remembers the
    // folder of the user's choice.
    std::optional<QString> runPicker(QFileDialog& dialog, const QString& startDir, const QString& name = {});

    QWidget* m_window;
    QSettings& m_settings;
    std::chrono::milliseconds m_queryTime;
    ScreenWakeLock m_wakeLock;
};
