// SPDX-License-Identifier: GPL-3.0-or-later
#include "screen_lock_signals.h"

#include <QCoreApplication>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace {

const QString screenSaverInterface = QStringLiteral("org.freedesktop.ScreenSaver");
// Where desktops emit it: the freedesktop path, and the one KDE also uses.
const QString screenSaverPaths[] = {QStringLiteral("/org/freedesktop/ScreenSaver"), QStringLiteral("/ScreenSaver")};
const QString login1Service = QStringLiteral("org.freedesktop.login1");
const QString login1Path = QStringLiteral("/org/freedesktop/login1");
const QString login1Manager = QStringLiteral("org.freedesktop.login1.Manager");

}  // namespace

// Qt 5 connects bus signals only by slot name.
ScreenLockSignals::ScreenLockSignals(QDBusConnection sessionBus, QDBusConnection systemBus, QObject* parent)
    : QObject(parent), m_systemBus(std::move(systemBus)) {
    if (sessionBus.isConnected()) {
        // From any sender: the screen saver's owner differs between desktops, and whoever else of this user asks for
        // a lock only makes the application lock.
        for (const QString& path : screenSaverPaths)
            sessionBus.connect(QString(), path, screenSaverInterface, QStringLiteral("ActiveChanged"), this,
                               SLOT(onActiveChanged(bool)));
    }
    if (!m_systemBus.isConnected()) return;
    // On the system bus only logind itself speaks for the sessions.
    m_systemBus.connect(login1Service, login1Path, login1Manager, QStringLiteral("PrepareForSleep"), this,
                        SLOT(onPrepareForSleep(bool)));
    QDBusMessage find =
        QDBusMessage::createMethodCall(login1Service, login1Path, login1Manager, QStringLiteral("GetSessionByPID"));
    find << static_cast<quint32>(QCoreApplication::applicationPid());
    auto* watcher = new QDBusPendingCallWatcher(m_systemBus.asyncCall(find), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        const QDBusPendingReply<QDBusObjectPath> session = *call;
        // Not in a logind session (or no logind): only the other sources are heard.
        if (session.isValid()) watchSession(session.value());
        call->deleteLater();
    });
}

void ScreenLockSignals::watchSession(const QDBusObjectPath& session) {
    m_systemBus.connect(login1Service, session.path(), QStringLiteral("org.freedesktop.login1.Session"),
                        QStringLiteral("Lock"), this, SLOT(onSessionLock()));
}

void ScreenLockSignals::onActiveChanged(bool active) {
    if (active) emit screenLocked();
}

void ScreenLockSignals::onPrepareForSleep(bool start) {
    if (start) emit screenLocked();
}

void ScreenLockSignals::onSessionLock() { emit screenLocked(); }
