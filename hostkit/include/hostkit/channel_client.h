// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "hostkit/binary_messenger.h"
#include "hostkit/encodable_value.h"
#include "hostkit/standard_codec.h"

namespace hostkit {

// The decoded reply of one call, or why there is none.
class InvokeResult {
public:
    explicit InvokeResult(EncodableValue&& value) : m_outcome(std::in_place_index<0>, std::move(value)) {}
    explicit InvokeResult(PlatformError&& error) : m_outcome(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return std::holds_alternative<EncodableValue>(m_outcome); }
    // Only when ok().
    const EncodableValue& value() const { return std::get<EncodableValue>(m_outcome); }
    // Only when !ok().
    const PlatformError& error() const { return std::get<PlatformError>(m_outcome); }

private:
    std::variant<EncodableValue, PlatformError> m_outcome;
};

// The application side of a named channel.
class ChannelClient {
public:
    ChannelClient(BinaryMessenger* messenger, std::string channel,
                  const StandardCodec* codec = &StandardCodec::instance());

    const std::string& channel() const { return m_channel; }

    // Sends the call and waits for its reply. On the GUI thread the wait runs the event loop, so the window keeps
    // painting and Gui channels can answer; on any other thread it blocks. Borrowed bytes in the argument are lent to
    // the handler, not copied.
    InvokeResult invokeMethod(const std::string& method, const EncodableValue& argument = EncodableValue()) const;
    // Sends the call and returns at once; onReply gets the reply on whichever thread answers it, which may be after
    // this object is gone. Borrowed bytes are copied into the call.
    void invokeMethodLater(const std::string& method, const EncodableValue& argument,
                           std::function<void(InvokeResult)> onReply) const;

private:
    InvokeResult decodeReply(const std::string& method, std::optional<std::vector<uint8_t>> bytes) const;

    BinaryMessenger* m_messenger;
    std::string m_channel;
    const StandardCodec* m_codec;
};

}  // namespace hostkit
