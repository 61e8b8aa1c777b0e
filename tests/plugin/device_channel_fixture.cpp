// SPDX-License-Identifier: GPL-3.0-or-later
#include "device_channel_fixture.h"

#include "device_channel.h"
#include "test_secrets.h"

namespace hostkit {

// gtest finds this PrintTo by argument lookup and uses it to print values in failure messages. It
// writes a short form: null, true/false, integers with an L suffix, quoted strings, byte arrays by
// size only, lists element by element, and maps by entry count.
void PrintTo(const EncodableValue& value, std::ostream* out) {
    std::visit(
        [out](const auto& item) {
            using Item = std::decay_t<decltype(item)>;
            // if constexpr picks the branch at compile time for each alternative. Any type not
            // named falls through to the last branch, which must support operator<<.
            if constexpr (std::is_same_v<Item, std::monostate>) {
                *out << "null";
            } else if constexpr (std::is_same_v<Item, bool>) {
                *out << (item ? "true" : "false");
            } else if constexpr (std::is_same_v<Item, int64_t>) {
                *out << item << "L";
            } else if constexpr (std::is_same_v<Item, std::string>) {
                *out << '"' << item << '"';
            } else if constexpr (std::is_same_v<Item, std::vector<uint8_t>>) {
                *out << "bytes[" << item.size() << "]";
            } else if constexpr (std::is_same_v<Item, BorrowedBytes>) {
                *out << "borrowed bytes[" << item.bytes.size() << "]";
            } else if constexpr (std::is_same_v<Item, EncodableList>) {
                *out << "[";
                // Elements print recursively with a comma after each one, the last included. For
                // example, a list of 1 and "a" prints as [1L,"a",].
                for (const EncodableValue& element : item) {
                    PrintTo(element, out);
                    *out << ",";
                }
                *out << "]";
            } else if constexpr (std::is_same_v<Item, EncodableMap>) {
                *out << "{map of " << item.size() << "}";
            } else {
                *out << item;
            }
        },
        static_cast<const EncodableVariant&>(value));
}

}  // namespace hostkit

namespace plugintest {

// Builds a byte-array value from bytes written out in place.
hostkit::EncodableValue bytes(std::initializer_list<uint8_t> values) { return std::vector<uint8_t>(values); }

// Copies each character of the string as one byte, with no terminator added.
hostkit::EncodableValue bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// The admin code is exported before the base fixture's SetUp. The plugin is loaded before the
// channel is made, because the channel is built on the host's messenger.
void DeviceChannelTest::SetUp() {
    testsupport::exportAdminCode();
    PcscRigTest::SetUp();
    m_host = std::make_unique<hostkit::PluginHost>();
    const auto error = m_host->loadPlugin(VIREL_CARDBRIDGE_LIBRARY);
    // An empty error means the plugin loaded. *error is only streamed when the assertion fails,
    // and the failure ends SetUp there.
    ASSERT_FALSE(error) << *error;
    m_channel = std::make_unique<hostkit::ChannelClient>(m_host->messenger(), cardbridge::deviceChannelName);
}

// The channel is reset before the host, so the client goes before the messenger it was built on.
void DeviceChannelTest::TearDown() {
    m_channel.reset();
    m_host.reset();
}

// Makes a synchronous call. A channel error records a non-fatal failure naming the method and
// returns an empty value, so any comparison with the expected reply fails as well.
hostkit::EncodableValue DeviceChannelTest::call(const std::string& method, const hostkit::EncodableValue& arguments) {
    hostkit::InvokeResult result = m_channel->invokeMethod(method, arguments);
    if (!result.ok()) {
        ADD_FAILURE() << method << ": channel error " << result.error().code << " " << result.error().message;
        return {};
    }
    return result.value();
}

// Makes an asynchronous call with an empty argument map. An error reply reaches onReply as an
// empty value.
void DeviceChannelTest::callLater(const std::string& method, std::function<void(hostkit::EncodableValue)> onReply) {
    m_channel->invokeMethodLater(method, hostkit::EncodableMap{},
                                 [onReply = std::move(onReply)](hostkit::InvokeResult result) {
                                     onReply(result.ok() ? result.value() : hostkit::EncodableValue());
                                 });
}

// Compares each step's reply in turn. A mismatch names its method and does not stop the later
// steps.
void DeviceChannelTest::runSteps(const std::vector<Step>& steps) {
    for (const Step& step : steps) {
        EXPECT_EQ(call(step.method, step.arguments), step.reply) << step.method;
    }
}

// Connects, then verifies the test PIN; both must reply 0. ASSERT_EQ returns only from this
// helper, so callers go on running after a failure.
void DeviceChannelTest::connectWithPin() {
    ASSERT_EQ(call("Connect"), hostkit::EncodableValue(0));
    ASSERT_EQ(call("VerifyPIN", hostkit::EncodableMap{{"pin", std::string(testsupport::kPin)}}),
              hostkit::EncodableValue(0));
}

}  // namespace plugintest
