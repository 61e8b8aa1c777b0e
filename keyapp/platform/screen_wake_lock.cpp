// SPDX-License-Identifier: GPL-3.0-or-later
#include "screen_wake_lock.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>

#include "base/texts.h"

namespace {

// Every call goes to the freedesktop screen-saver service at its standard object path.
QDBusMessage screenSaverCall(const QString& method) {
    return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.ScreenSaver"),
                                          QStringLiteral("/org/freedesktop/ScreenSaver"),
                                          QStringLiteral("org.freedesktop.ScreenSaver"), method);
}

}  // namespace

// An inhibition still held when the object ends is given back here.
ScreenWakeLock::~ScreenWakeLock() { release(); }

void ScreenWakeLock::acquire() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // A held cookie means the inhibition is on, so a second acquire adds nothing and one release
    // ends it.
    if (m_cookie || !bus.isConnected()) return;
    QDBusMessage inhibit = screenSaverCall(QStringLiteral("Inhibit"));
    inhibit << QCoreApplication::applicationName() << SharedText::operationInProgress;
    const QDBusReply<quint32> cookie = bus.call(inhibit);
    // When the call fails, for example with no service, no cookie is kept, and release then does
    // nothing.
    if (cookie.isValid()) m_cookie = cookie.value();
}

void ScreenWakeLock::release() {
    if (!m_cookie) return;
    QDBusMessage uninhibit = screenSaverCall(QStringLiteral("UnInhibit"));
    uninhibit << *m_cookie;
    // The cookie is dropped before the call, so the lock counts as released even when the bus is
    // gone, and the next acquire asks again.
    m_cookie.reset();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) bus.call(uninhibit);
}
