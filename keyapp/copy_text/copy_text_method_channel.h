// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "copy_text_platform_interface.h"
#include "hostkit/encodable_value.h"

namespace hostkit {
class BinaryMessenger;
}

// The channel name every send uses.
inline constexpr char copyTextChannelName[] = "copy_text";

// The clipboard plug-in reached over its "copy_text" channel.
class MethodChannelCopyText : public CopyTextPlatform {
public:
    explicit MethodChannelCopyText(hostkit::BinaryMessenger* messenger);

    void setCopyText(const QString& text) override;
    void setCopySecret(const QString& text, std::chrono::seconds clearAfter) override;
    void clearCopiedSecret() override;

private:
    // The one path of all three calls: encodes the method and its argument map, sends it, then
    // wipes the map.
    void send(const char* method, hostkit::EncodableMap arguments);

    // Not deleted here; the messenger must stay alive for every send.
    hostkit::BinaryMessenger* m_messenger;
};
