// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>
#include <optional>

// The desktop's screen-saver inhibition over the session bus. Without a bus or a screen-saver service it does
// nothing: the operation runs on, only the screen may dim.
class ScreenWakeLock {
public:
    ScreenWakeLock() = default;
    ScreenWakeLock(const ScreenWakeLock&) = delete;
    ScreenWakeLock& operator=(const ScreenWakeLock&) = delete;
    ~ScreenWakeLock();

    void acquire();
    void release();

private:
    // The service's handle of our inhibition while it is held.
    std::optional<quint32> m_cookie;
};
