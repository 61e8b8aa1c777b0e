// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "hostkit/binary_messenger.h"
#include "hostkit/method_call.h"
#include "hostkit/method_result.h"
#include "hostkit/standard_codec.h"

namespace hostkit {

using MethodCallHandler = std::function<void(const MethodCall& call, std::unique_ptr<MethodResult> result)>;

// The plug-in side of a named channel: decodes each incoming call and hands it to the handler with its result.
class MethodChannel {
public:
    MethodChannel(BinaryMessenger* messenger, std::string name, const StandardCodec* codec,
                  DeliveryThread thread = DeliveryThread::Platform);

    const std::string& name() const { return m_name; }

    // The handler keeps working after this object is gone: it refers to the codec, not to the channel.
    // An empty handler removes it from the messenger.
    void SetMethodCallHandler(MethodCallHandler handler) const;

private:
    BinaryMessenger* m_messenger;
    std::string m_name;
    const StandardCodec* m_codec;
    DeliveryThread m_thread;
};

}  // namespace hostkit
