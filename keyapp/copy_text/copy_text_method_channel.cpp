#include "copy_text_method_channel.h"

#include "hostkit/binary_messenger.h"
#include "hostkit/standard_codec.h"

MethodChannelCopyText::MethodChannelCopyText(hostkit::BinaryMessenger* messenger) : m_messenger(messenger) {}

void MethodChannelCopyText::setCopyText(const QString& text) {
    const hostkit::EncodableMap arguments{{"text", hostkit::EncodableValue(text.toStdString())}};
    m_messenger->send(
        copyTextChannelName,
        hostkit::StandardCodec::instance().encodeMethodCall("setCopyText", hostkit::EncodableValue(arguments)),
        [](std::optional<std::vector<uint8_t>>) {});
}
