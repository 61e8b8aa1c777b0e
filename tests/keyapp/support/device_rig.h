// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtest/gtest.h>

#include <QList>
#include <QTemporaryDir>
#include <memory>

#include "base/card_context.h"
#include "card_secrets.h"
#include "hostkit/plugin_host.h"
#include "pcsc_rig.h"
#include "qt_printers.h"
#include "reader_connection/reader_connection.h"
#include "scripted_interaction.h"

// The serial number of the rig's first virtual device.
inline const QString firstDeviceSerial = QStringLiteral("56524C00000001");
// Groups the suite creates on each device.
inline const QString testGroup = QStringLiteral("grp");
inline const QString otherGroup = QStringLiteral("other");

// The real card plug-in loaded through the host, talking to virtual devices on the program's private PC/SC rig. Every
// suite starts from new devices: device 1 alone in its reader, holding the test groups. Each test gets its own reader
// client (PIN already cached for the first device, group list tied to the token as the application's), scripted
// dialogs and a private temporary directory, so the working directory is its own.
class DeviceRigTest : public ::testing::Test {
public:
    static void SetUpTestSuite() { freshDevices(); }

protected:
    // The program's rig and the plug-in host that reaches it, brought up at the first call.
    static void startHost();
    // New devices shaped by the extra virel-sim options, device 1 alone in its reader with the test groups.
    static void freshDevices(const std::vector<std::string>& simulatorArguments = {});
    void SetUp() override;
    void TearDown() override;

    static testsupport::PcscRig& rig() { return testsupport::programRig(2); }
    static hostkit::BinaryMessenger* messenger() { return s_host->messenger(); }
    // Creates the test groups on the device that is now attached.
    static void createGroups();

    // Files a test makes; the working directory lives inside it too.
    QString path(const QString& name) const { return m_temp.filePath(name); }

    QTemporaryDir m_temp;
    ScriptedInteraction m_ui;
    ReaderConnection m_reader{messenger(), [](int) {}};
    QList<GroupRecord> m_groups;
    CardContext m_context{m_ui, m_ui, m_reader, m_groups, [](int) {}};

private:
    static inline std::unique_ptr<hostkit::PluginHost> s_host;
    QByteArray m_savedTmpDir;
};

// For suites whose cases change the devices (their secrets, groups, notepad, or a duplicate): new devices for every
// case instead of every suite.
class FreshDeviceRigTest : public DeviceRigTest {
public:
    static void SetUpTestSuite() { startHost(); }

protected:
    virtual std::vector<std::string> simulatorArguments() const { return {}; }
    void SetUp() override {
        freshDevices(simulatorArguments());
        DeviceRigTest::SetUp();
    }
};

QByteArray randomBytes(qsizetype size);
void writeFile(const QString& path, const QByteArray& bytes);
QByteArray readFile(const QString& path);
