// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>

class PendingWork;

// Locks the application when its user has walked away: after a time without input, and whenever lock() is called
// (the screen locked, the token with the cached PIN taken out). A lock secures at once what others could use or read
// (the cached secrets, a secret shown, a copied one); it also returns to the start screen, unless that would lose
// pending work or tear down an action that is still running.
class SessionLock : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<std::chrono::milliseconds()>;

    struct Actions {
        // Wipes the cached secrets, masks the secrets shown and clears a copied one; the pages stay.
        std::function<void()> secure;
        // False while leaving the pages would tear down an action on the stack (a dialog, a device call).
        std::function<bool()> mayLeave;
        // To the start screen, forgetting the device.
        std::function<void()> leave;
    };

    static std::chrono::milliseconds steadyClock();

    SessionLock(const PendingWork& pendingWork, Actions actions, Clock clock = steadyClock, QObject* parent = nullptr);

    // Zero: never locks for idleness.
    void setIdleTimeout(std::chrono::minutes timeout);
    std::chrono::minutes idleTimeout() const { return m_timeout; }

    void lock();
    // Input from the user: the idle time starts anew.
    void userActive();
    // What the idle timer runs: a lock once the user has been idle for the whole timeout, else a wait for the rest.
    void checkIdle();
    bool idleTimerRunning() const { return m_timer.isActive(); }

    // Installed on the application, it takes every key, mouse, wheel and touch event as input.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const PendingWork& m_pendingWork;
    Actions m_actions;
    Clock m_clock;
    std::chrono::minutes m_timeout{0};
    std::chrono::milliseconds m_lastInput;
    QTimer m_timer;
};
