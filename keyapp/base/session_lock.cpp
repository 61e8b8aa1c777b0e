// SPDX-License-Identifier: GPL-3.0-or-later
#include "session_lock.h"

#include <QEvent>

#include "pending_work.h"

namespace {

bool isUserInput(const QEvent& event) {
    switch (event.type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TabletPress:
            return true;
        default:
            return false;
    }
}

}  // namespace

std::chrono::milliseconds SessionLock::steadyClock() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

SessionLock::SessionLock(const PendingWork& pendingWork, Actions actions, Clock clock, QObject* parent)
    : QObject(parent),
      m_pendingWork(pendingWork),
      m_actions(std::move(actions)),
      m_clock(std::move(clock)),
      m_lastInput(m_clock()) {
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &SessionLock::checkIdle);
}

void SessionLock::setIdleTimeout(std::chrono::minutes timeout) {
    m_timeout = timeout;
    checkIdle();
}

void SessionLock::lock() {
    m_actions.secure();
    if (!m_pendingWork.wouldBeLost() && m_actions.mayLeave()) m_actions.leave();
}

void SessionLock::userActive() {
    m_lastInput = m_clock();
    // Restarted only when it ran out: input comes many times a second, and checkIdle waits out the rest.
    if (m_timeout.count() > 0 && !m_timer.isActive()) m_timer.start(m_timeout);
}

void SessionLock::checkIdle() {
    m_timer.stop();
    if (m_timeout.count() <= 0) return;
    const std::chrono::milliseconds idle = m_clock() - m_lastInput;
    if (idle >= m_timeout) {
        // Once locked it stays so: the timer runs again with the next input.
        lock();
        return;
    }
    m_timer.start(m_timeout - idle);
}

bool SessionLock::eventFilter(QObject* watched, QEvent* event) {
    // Events the application makes itself (a page shown under a resting pointer) are no user.
    if (event->spontaneous() && isUserInput(*event)) userActive();
    return QObject::eventFilter(watched, event);
}
