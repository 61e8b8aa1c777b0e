// SPDX-License-Identifier: GPL-3.0-or-later
#include "device_rig.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include "card_utils/group_list.h"
#include "reader_secrets.h"
#include "test_secrets.h"

// Brings up, once per program, the shared PC/SC rig and a plugin host that loads the card plug-in;
// the reader clients of every test reach the virtual devices through that host's messenger.
// freshDevices resets the rig to a single device and creates the two test groups on it using a
// throwaway reader client. SetUp points TMPDIR at the test's own directory, ties the group list to
// the device and plants the PIN for the first device, and TearDown restores or unsets TMPDIR. The
// remaining helpers make random buffers and read or write whole files.
void DeviceRigTest::startHost() {
    if (s_host) return;
    testsupport::exportAdminCode();
    rig();
    // Registered after the rig, so the host that reaches it goes first.
    testsupport::atProgramEnd([] { s_host.reset(); });
    s_host = std::make_unique<hostkit::PluginHost>();
    if (const auto error = s_host->loadPlugin(VIREL_CARDBRIDGE_LIBRARY, "ReaderConnectionPlugin")) FAIL() << *error;
}

void DeviceRigTest::freshDevices(const std::vector<std::string>& simulatorArguments) {
    startHost();
    // One device at a time: the application works with the single device attached.
    rig().reset(1, simulatorArguments);
    createGroups();
}

void DeviceRigTest::createGroups() {
    ScriptedInteraction ui;
    ReaderConnection reader(messenger(), [](int) {});
    ASSERT_EQ(reader.readerConnect(ui), 0);
    ASSERT_EQ(reader.readerVerifyPin(SecretText(testPin)), 0);
    for (const QString& group : {testGroup, otherGroup})
        ASSERT_EQ(reader.readerCreateGroup(group, SecretText(group + QStringLiteral(" pass"))), 0)
            << reader.readerGetError().toStdString();
    reader.readerDisconnect();
}

void DeviceRigTest::SetUp() {
    ASSERT_TRUE(m_temp.isValid());
    m_savedTmpDir = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(m_temp.path()));
    tieGroupListToDevice(m_reader, m_groups);
    plantCachedPin(m_reader, testPin, firstDeviceSerial);
}

void DeviceRigTest::TearDown() {
    if (m_savedTmpDir.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", m_savedTmpDir);
}

QByteArray randomBytes(qsizetype size) {
    QByteArray bytes(static_cast<int>(size), '\0');
    // fillRange writes whole 32-bit words, so it covers size / 4 of them. For size 10 that is 8
    // bytes, and the loop below fills bytes 8 and 9 one at a time.
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    for (int at = bytes.size() / 4 * 4; at < bytes.size(); ++at)
        bytes[at] = static_cast<char>(QRandomGenerator::global()->bounded(256));
    return bytes;
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    // A file that cannot be opened reads as empty, just like an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
