// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "hostkit/binary_messenger.h"

namespace hostkit {

// The host's messenger. Gui channels are delivered through the event loop of the application object
// (a QCoreApplication must exist when such a call is sent); Platform channels on one thread owned by this object.
class HostMessenger final : public BinaryMessenger {
public:
    HostMessenger();
    ~HostMessenger() override;
    HostMessenger(const HostMessenger&) = delete;
    HostMessenger& operator=(const HostMessenger&) = delete;

    void setMessageHandler(const std::string& channel, DeliveryThread thread, BinaryMessageHandler handler) override;
    void send(const std::string& channel, ChannelMessage message, BinaryReplyReceiver onReply) override;

    // Channels that have a handler, sorted.
    std::vector<std::string> channelNames() const;

    // Lets the running platform call finish, answers every call not yet delivered (and every later one) as
    // "no handler" and drops all handlers. Called before the plug-ins that installed them are destroyed.
    void shutdown();

private:
    struct State;
    std::shared_ptr<State> m_state;
};

}  // namespace hostkit
