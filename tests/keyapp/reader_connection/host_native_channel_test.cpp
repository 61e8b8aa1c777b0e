// SPDX-License-Identifier: GPL-3.0-or-later
#include "reader_connection/host_native_channel.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "hostkit/host_messenger.h"
#include "hostkit/method_channel.h"
#include "hostkit/standard_codec.h"

namespace {

using hostkit::EncodableMap;
using hostkit::EncodableValue;

// A phone host's answers, for the three calls.
class HostNativeChannelTest : public ::testing::Test {
protected:
    // Registers a handler on m_messenger under the channel's name with the standard codec,
    // answering the three methods the channel calls and anything else as not implemented.
    HostNativeChannelTest() {
        hostkit::MethodChannel(&m_messenger, HostNativeChannel::channelName, &hostkit::StandardCodec::instance())
            .SetMethodCallHandler(
                [this](const hostkit::MethodCall& call, std::unique_ptr<hostkit::MethodResult> result) {
                    // Answers with m_incoming, which starts empty; tests set it to give the host
                    // an incoming path.
                    if (call.method_name() == "GetIncomingFiles") {
                        result->Success(EncodableValue(m_incoming));
                    } else if (call.method_name() == "CreateFile") {
                        const auto& arguments = std::get<EncodableMap>(*call.arguments());
                        // An empty dir_path gives an error with code "denied" and its text; any
                        // other path gives dir_path, "/" and the file name joined.
                        if (std::get<std::string>(arguments.at("dir_path")).empty())
                            result->Error("denied", "нет доступа");
                        else
                            result->Success(EncodableValue(std::get<std::string>(arguments.at("dir_path")) + "/" +
                                                           std::get<std::string>(arguments.at("file"))));
                    } else if (call.method_name() == "IsBluetoothEnabled") {
                        result->Success(EncodableValue(true));
                    } else {
                        result->NotImplemented();
                    }
                });
    }

    hostkit::HostMessenger m_messenger;
    std::string m_incoming;
    // Declared after m_messenger, so the channel is built over a messenger that already exists.
    HostNativeChannel m_channel{&m_messenger};
};

TEST_F(HostNativeChannelTest, AnswersOfTheThreeCalls) {
    // While m_incoming is empty the result has no value, so an empty path counts as no incoming
    // file.
    EXPECT_FALSE(m_channel.getIncomingFiles().has_value());
    m_incoming = "/data/in.vnx";
    EXPECT_EQ(m_channel.getIncomingFiles(), QStringLiteral("/data/in.vnx"));
    EXPECT_EQ(m_channel.createFile(QStringLiteral("a.vnx"), QStringLiteral("/data")), QStringLiteral("/data/a.vnx"));
    EXPECT_TRUE(m_channel.isBluetoothEnabled());
}

TEST_F(HostNativeChannelTest, CreateFileErrorCarriesItsText) {
    try {
        // An empty directory takes the handler's error branch, and the exception text carries the
        // host's message after the channel's own prefix.
        m_channel.createFile(QStringLiteral("a.vnx"), QString());
        FAIL() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Ошибка создания файла: нет доступа");
    }
}

// With no handler registered on the messenger the channel still answers: no incoming files and
// Bluetooth off, without throwing.
TEST(HostNativeChannelAbsent, NoHostMeansNoFilesAndNoBluetooth) {
    hostkit::HostMessenger messenger;
    HostNativeChannel channel(&messenger);
    EXPECT_FALSE(channel.getIncomingFiles().has_value());
    EXPECT_FALSE(channel.isBluetoothEnabled());
}

}  // namespace
