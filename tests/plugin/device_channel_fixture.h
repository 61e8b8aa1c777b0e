#pragma once

#include <hostkit/channel_client.h>
#include <hostkit/plugin_host.h>

#include <ostream>
#include <string>

#include "pcsc_rig.h"

namespace hostkit {
// Readable values in test failures.
void PrintTo(const EncodableValue& value, std::ostream* out);
}  // namespace hostkit

namespace plugintest {

hostkit::EncodableValue bytes(std::initializer_list<uint8_t> values);
hostkit::EncodableValue bytes(const std::string& text);

// One step of a scripted table: a call and the exact reply it must get.
struct Step {
    std::string method;
    hostkit::EncodableValue arguments;
    hostkit::EncodableValue reply;
};

// libcardbridge.so loaded into a real host, reached through the device channel, with the virtual devices of a
// private rig behind it. The rig is the process's one PC/SC service (pcsc-lite fixes it at the first call), so
// CTest runs each test in its own process.
class DeviceChannelTest : public testsupport::PcscRigTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The reply; a channel error fails the test and gives null.
    hostkit::EncodableValue call(const std::string& method,
                                 const hostkit::EncodableValue& arguments = hostkit::EncodableMap{});
    // Connects the first device found and presents its PIN.
    void connectWithPin();
    void runSteps(const std::vector<Step>& steps);

private:
    std::unique_ptr<hostkit::PluginHost> m_host;
    std::unique_ptr<hostkit::ChannelClient> m_channel;
};

}  // namespace plugintest
