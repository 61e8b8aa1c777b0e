// SPDX-License-Identifier: GPL-3.0-or-later
// The screen lock signals as the desktop sends them, on a private bus: a stand-in logind answers which session this
// process is in and sends as logind; another peer sends what anyone on the bus could.
#include "platform/screen_lock_signals.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QDeadlineTimer>
#include <QProcess>
#include <functional>

namespace {

const QString login1 = QStringLiteral("org.freedesktop.login1");
const QString ownSession = QStringLiteral("/org/freedesktop/login1/session/_7");
const QString markerInterface = QStringLiteral("org.virel.test");

bool waitUntil(const std::function<bool()>& condition) {
    const QDeadlineTimer deadline(60000);
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// logind's Manager, as far as the listener asks it.
class FakeLogind : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() != QLatin1String("GetSessionByPID")) return false;
        connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(ownSession))));
        ++answered;
        return true;
    }
    int answered = 0;
};

}  // namespace

// Counts the markers each sender puts after a signal under test: a sender's messages arrive in the order sent, so
// once its marker is here, the signal before it was heard or ignored for good.
class MarkerReceiver : public QObject {
    Q_OBJECT
public slots:
    void marker() { ++count; }

public:
    int count = 0;
};

namespace {

class ScreenLockSignalsTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_daemon.start(QStringLiteral(DBUS_DAEMON), {"--session", "--print-address", "--nofork"});
        ASSERT_TRUE(m_daemon.waitForReadyRead(60000)) << "dbus-daemon did not start";
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        m_app = connect("app");
        m_login = connect("login");
        m_peer = connect("peer");
        ASSERT_TRUE(m_login.registerVirtualObject(QStringLiteral("/org/freedesktop/login1"), &m_logind));
        ASSERT_TRUE(m_login.registerService(login1));
        ASSERT_TRUE(
            m_app.connect(QString(), QString(), markerInterface, QStringLiteral("Marker"), &m_markers, SLOT(marker())));
    }

    void TearDown() override {
        for (const char* name : {"app", "login", "peer"}) QDBusConnection::disconnectFromBus(QString::fromLatin1(name));
        m_daemon.terminate();
        m_daemon.waitForFinished();
    }

    QDBusConnection connect(const char* name) {
        QDBusConnection bus = QDBusConnection::connectToBus(m_address, QString::fromLatin1(name));
        EXPECT_TRUE(bus.isConnected()) << name << ": " << bus.lastError().message().toStdString();
        return bus;
    }

    // Waits until the bus has taken every match rule the application's connection asked for so far.
    void settle() { m_app.interface()->isServiceRegistered(login1); }

    // Returns once the application has had everything the sender sent so far.
    void flush(QDBusConnection& sender) {
        const int markersBefore = m_markers.count;
        sender.send(QDBusMessage::createSignal(QStringLiteral("/"), markerInterface, QStringLiteral("Marker")));
        EXPECT_TRUE(waitUntil([&] { return m_markers.count > markersBefore; }));
    }

    // True when the signal locked.
    bool sendLocks(QDBusConnection& sender, const QString& path, const QString& interface, const QString& name,
                   const QVariantList& arguments) {
        QDBusMessage signal = QDBusMessage::createSignal(path, interface, name);
        signal.setArguments(arguments);
        const int locksBefore = m_locks;
        sender.send(signal);
        flush(sender);
        return m_locks > locksBefore;
    }

    QProcess m_daemon;
    QString m_address;
    QDBusConnection m_app{QString()};
    QDBusConnection m_login{QString()};
    QDBusConnection m_peer{QString()};
    FakeLogind m_logind;
    MarkerReceiver m_markers;
    int m_locks = 0;
};

TEST_F(ScreenLockSignalsTest, LocksOnTheDesktopsSignalsOnly) {
    ScreenLockSignals listener(m_app, m_app);
    QObject::connect(&listener, &ScreenLockSignals::screenLocked, [this] { ++m_locks; });
    ASSERT_TRUE(waitUntil([&] { return m_logind.answered > 0; }));
    // The answer reaches the listener before the marker logind sends after it; then the session's rule is taken.
    flush(m_login);
    settle();

    const QString screenSaver = QStringLiteral("org.freedesktop.ScreenSaver");
    const QString manager = QStringLiteral("org.freedesktop.login1.Manager");
    const QString session = QStringLiteral("org.freedesktop.login1.Session");
    const struct {
        const char* what;
        QDBusConnection& sender;
        QString path;
        QString interface;
        QString name;
        QVariantList arguments;
        bool locks;
    } cases[] = {
        {"the screen saver started",
         m_peer,
         "/org/freedesktop/ScreenSaver",
         screenSaver,
         "ActiveChanged",
         {true},
         true},
        {"the screen saver ended",
         m_peer,
         "/org/freedesktop/ScreenSaver",
         screenSaver,
         "ActiveChanged",
         {false},
         false},
        {"KDE's screen saver path", m_peer, "/ScreenSaver", screenSaver, "ActiveChanged", {true}, true},
        {"this session locked", m_login, ownSession, session, "Lock", {}, true},
        {"another session locked", m_login, "/org/freedesktop/login1/session/_8", session, "Lock", {}, false},
        {"a session lock not from logind", m_peer, ownSession, session, "Lock", {}, false},
        {"going to sleep", m_login, "/org/freedesktop/login1", manager, "PrepareForSleep", {true}, true},
        {"woken up", m_login, "/org/freedesktop/login1", manager, "PrepareForSleep", {false}, false},
        {"a sleep not from logind", m_peer, "/org/freedesktop/login1", manager, "PrepareForSleep", {true}, false},
    };
    for (const auto& item : cases)
        EXPECT_EQ(sendLocks(item.sender, item.path, item.interface, item.name, item.arguments), item.locks)
            << item.what;
}

TEST_F(ScreenLockSignalsTest, NoBusIsNoError) {
    ScreenLockSignals listener(QDBusConnection(QStringLiteral("none")), QDBusConnection(QStringLiteral("none")));
    QObject::connect(&listener, &ScreenLockSignals::screenLocked, [this] { ++m_locks; });
    EXPECT_FALSE(sendLocks(m_peer, QStringLiteral("/org/freedesktop/ScreenSaver"),
                           QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("ActiveChanged"), {true}));
}

}  // namespace

#include "screen_lock_signals_test.moc"
