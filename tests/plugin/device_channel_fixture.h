// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <hostkit/channel_client.h>
#include <hostkit/plugin_host.h>

#include <functional>
#include <ostream>
#include <string>

#include "pcsc_rig.h"
#include "test_secrets.h"

namespace hostkit {
// Readable values in test failures.
void PrintTo(const EncodableValue& value, std::ostream* out);
}  // namespace hostkit

namespace plugintest {

hostkit::EncodableValue bytes(std::initializer_list<uint8_t> values);
hostkit::EncodableValue bytes(const std::string& text);

// The library's code for an argument it refuses.
inline constexpr int32_t badArgument = 102;
// The secrets of the rig's devices as the channel's text arguments carry them.
inline const std::string pin(testsupport::kPin);
inline const std::string puk(testsupport::kPuk);

// One step of a scripted table: a call and the exact reply it must get.
struct Step {
    std::string method;
    hostkit::EncodableValue arguments;
    hostkit::EncodableValue reply;
};

// libcardbridge.so loaded into a real host for each case, reached through the device channel, with new virtual devices
// of the program's private rig behind it.
class DeviceChannelTest : public testsupport::PcscRigTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The reply; a channel error fails the test and gives null.
    hostkit::EncodableValue call(const std::string& method,
                                 const hostkit::EncodableValue& arguments = hostkit::EncodableMap{});
    // Sends the call and returns at once; the reply (null after a channel error) comes to onReply on the answering
    // thread.
    void callLater(const std::string& method, std::function<void(hostkit::EncodableValue)> onReply);
    // Connects the first device found and presents its PIN.
    void connectWithPin();
    void runSteps(const std::vector<Step>& steps);

private:
    std::unique_ptr<hostkit::PluginHost> m_host;
    std::unique_ptr<hostkit::ChannelClient> m_channel;
};

}  // namespace plugintest
