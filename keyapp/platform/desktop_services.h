#pragma once

#include <chrono>

#include "base/platform_services.h"
#include "screen_wake_lock.h"

class QWidget;

// The desktop's pickers over the main window, its hand-offs to other applications and the screen-saver inhibition.
class DesktopServices : public PlatformServices {
public:
    // queryTime: how long the desktop may take to name the application for a file type; one that does not
    // answer in that time is taken to have one, and the hand-off is tried.
    DesktopServices(QWidget* window, std::chrono::milliseconds queryTime);

    void setWakeLock(bool on) override;
    std::optional<QString> chooseOpenFile(const QString& title) override;
    std::optional<QString> chooseSaveFile(const QString& title, const QString& suggestedPath) override;
    std::optional<QString> chooseDirectory(const QString& title, const QString& startDir) override;
    std::optional<QString> shareFile(const QString& path, const QString& mimeType) override;
    std::optional<QString> viewFile(const QString& path) override;
    void openUrl(const QString& url) override;

private:
    QWidget* m_window;
    std::chrono::milliseconds m_queryTime;
    ScreenWakeLock m_wakeLock;
};
