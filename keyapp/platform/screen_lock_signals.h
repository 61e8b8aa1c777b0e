// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusConnection>
#include <QObject>

class QDBusObjectPath;

// Tells when the desktop locks the session's screen or the machine is about to sleep: the screen saver's
// ActiveChanged(true) on the session bus; logind's Lock of this process's session and PrepareForSleep(true) on the
// system bus. A bus or a service that is not there is no error: it is simply never heard.
class ScreenLockSignals : public QObject {
    Q_OBJECT
public:
    ScreenLockSignals(QDBusConnection sessionBus, QDBusConnection systemBus, QObject* parent = nullptr);

signals:
    void screenLocked();

private slots:
    void onActiveChanged(bool active);
    void onPrepareForSleep(bool start);
    void onSessionLock();

private:
    void watchSession(const QDBusObjectPath& session);

    QDBusConnection m_systemBus;
};
