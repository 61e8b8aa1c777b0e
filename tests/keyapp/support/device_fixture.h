// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "base/card_context.h"
#include "card_secrets.h"
#include "fake_device_plugin.h"
#include "hostkit/host_messenger.h"
#include "reader_connection/reader_connection.h"
#include "scripted_interaction.h"

inline const QString snA = QStringLiteral("0011223344AA01");
inline const QString snB = QStringLiteral("0011223344BB02");

inline FakeDevicePlugin::Card cardWith(const QString& serialNumber, std::string_view pin = testsupport::kPin) {
    FakeDevicePlugin::Card card;
    card.serialNumber = serialNumber.toStdString();
    card.pin = pin;
    return card;
}

// The reader client and the flows over the device channel, with a stand-in device, scripted dialogs and waits
// that are recorded instead of slept.
class DeviceFixture : public ::testing::Test {
protected:
    DeviceFixture() { m_device.attach({cardWith(snA)}); }

    hostkit::HostMessenger m_messenger;
    FakeDevicePlugin m_device{&m_messenger};
    std::vector<int> m_pauses;
    ReaderConnection m_reader{&m_messenger, [this](int ms) { m_pauses.push_back(ms); }};
    ScriptedInteraction m_ui;
    QList<GroupRecord> m_groups;
    CardContext m_context{m_ui, m_ui, m_reader, m_groups, [this](int ms) { m_pauses.push_back(ms); }};
};
