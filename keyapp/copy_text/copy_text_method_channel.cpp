// SPDX-License-Identifier: GPL-3.0-or-later
#include "copy_text_method_channel.h"

#include "hostkit/binary_messenger.h"
#include "hostkit/standard_codec.h"

MethodChannelCopyText::MethodChannelCopyText(hostkit::BinaryMessenger* messenger) : m_messenger(messenger) {}

// Every call becomes one method call on "copy_text"; the reply callback ignores its result, so no
// call waits.
void MethodChannelCopyText::send(const char* method, hostkit::EncodableMap arguments) {
    // Kept in a local after the send so wipeSecrets can still reach the encoded strings.
    hostkit::EncodableValue argument(std::move(arguments));
    m_messenger->send(copyTextChannelName, hostkit::StandardCodec::instance().encodeMethodCall(method, argument),
                      [](std::optional<std::vector<uint8_t>>) {});
    // The text may be a secret: its UTF-8 copy is wiped, not just freed.
    hostkit::wipeSecrets(argument);
}

void MethodChannelCopyText::setCopyText(const QString& text) {
    send("setCopyText", {{"text", hostkit::EncodableValue(text.toStdString())}});
}

void MethodChannelCopyText::setCopySecret(const QString& text, std::chrono::seconds clearAfter) {
    // Seconds become milliseconds and are narrowed to int32, e.g. 30 s gives 30000.
    const auto clearAfterMs = std::chrono::duration_cast<std::chrono::milliseconds>(clearAfter).count();
    send("setCopyText", {{"text", hostkit::EncodableValue(text.toStdString())},
                         {"secret", true},
                         {"clear_after_ms", static_cast<int32_t>(clearAfterMs)}});
}

// An empty map is still sent as the argument.
void MethodChannelCopyText::clearCopiedSecret() { send("clearCopiedSecret", {}); }
