#include "device_rig.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <functional>

#include "reader_secrets.h"
#include "test_secrets.h"

namespace {

// pcsc-lite keeps the daemon it first reached for the life of the process, so the rig does too; it ends with
// the test program.
class RigEnvironment : public ::testing::Environment {
public:
    explicit RigEnvironment(std::function<void()> tearDown) : m_tearDown(std::move(tearDown)) {}
    void TearDown() override { m_tearDown(); }

private:
    std::function<void()> m_tearDown;
};

}  // namespace

void DeviceRigTest::startRig(const std::vector<std::string>& simulatorArguments) {
    if (s_rig) return;
    ::testing::AddGlobalTestEnvironment(new RigEnvironment([] {
        s_host.reset();
        s_rig.reset();
    }));
    testsupport::exportAdminCode();
    s_rig = std::make_unique<testsupport::PcscRig>(testsupport::RigOptions{2, 2, simulatorArguments});
    // One device at a time: the application works with the single device attached.
    s_rig->remove(2);
    s_host = std::make_unique<hostkit::PluginHost>();
    if (const auto error = s_host->loadPlugin(VIREL_CARDBRIDGE_LIBRARY, "ReaderConnectionPlugin")) FAIL() << *error;
    createGroups();
}

void DeviceRigTest::createGroups() {
    ScriptedInteraction ui;
    ReaderConnection reader(messenger(), [](int) {});
    ASSERT_EQ(reader.readerConnect(ui), 0);
    ASSERT_EQ(reader.readerVerifyPin(testPin), 0);
    for (const QString& group : {testGroup, otherGroup})
        ASSERT_EQ(reader.readerCreateGroup(group, group + QStringLiteral(" pass")), 0)
            << reader.readerGetError().toStdString();
    reader.readerDisconnect();
}

void DeviceRigTest::SetUp() {
    ASSERT_TRUE(m_temp.isValid());
    m_savedTmpDir = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(m_temp.path()));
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
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
