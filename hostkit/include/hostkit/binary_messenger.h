// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "hostkit/channel_message.h"

namespace hostkit {

// The thread on which a channel's calls are delivered.
enum class DeliveryThread {
    Gui,       // the thread of the application object (the GUI event loop)
    Platform,  // one dedicated thread shared by all such channels: one call at a time, in arrival order
};

// Sends the encoded reply envelope; may be called later and from any thread, exactly once.
using BinaryReply = std::function<void(std::vector<uint8_t> reply)>;
using BinaryMessageHandler = std::function<void(ChannelMessage message, BinaryReply reply)>;
// Receives the reply envelope, or no value when the channel has no handler.
using BinaryReplyReceiver = std::function<void(std::optional<std::vector<uint8_t>> reply)>;

// Carries encoded messages between the application and the plug-ins by channel name.
class BinaryMessenger {
public:
    virtual ~BinaryMessenger() = default;

    // Installs the handler of a channel, replacing any earlier one; an empty handler removes it.
    virtual void setMessageHandler(const std::string& channel, DeliveryThread thread, BinaryMessageHandler handler) = 0;
    // Delivers the message to the channel's handler on its thread; onReply runs once on the thread that answers.
    virtual void send(const std::string& channel, ChannelMessage message, BinaryReplyReceiver onReply) = 0;
};

}  // namespace hostkit
