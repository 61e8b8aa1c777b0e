// SPDX-License-Identifier: GPL-3.0-or-later
#include "hostkit/method_channel.h"

namespace hostkit {
namespace {

// Encodes the handler's answer into a reply envelope.
class EnvelopeResult final : public MethodResult {
public:
    EnvelopeResult(const StandardCodec* codec, BinaryReply reply) : m_codec(codec), m_reply(std::move(reply)) {}
    ~EnvelopeResult() override {
        if (!answered()) m_reply(m_codec->encodeNotImplementedEnvelope());
    }

protected:
    void successInternal(const EncodableValue& result) override { m_reply(m_codec->encodeSuccessEnvelope(result)); }
    void errorInternal(const std::string& code, const std::string& message, const EncodableValue& details) override {
        m_reply(m_codec->encodeErrorEnvelope(code, message, details));
    }
    void notImplementedInternal() override { m_reply(m_codec->encodeNotImplementedEnvelope()); }

private:
    const StandardCodec* m_codec;
    BinaryReply m_reply;
};

}  // namespace

MethodChannel::MethodChannel(BinaryMessenger* messenger, std::string name, const StandardCodec* codec,
                             DeliveryThread thread)
    : m_messenger(messenger), m_name(std::move(name)), m_codec(codec), m_thread(thread) {}

void MethodChannel::SetMethodCallHandler(MethodCallHandler handler) const {
    if (!handler) {
        m_messenger->setMessageHandler(m_name, m_thread, nullptr);
        return;
    }
    const StandardCodec* codec = m_codec;
    m_messenger->setMessageHandler(
        m_name, m_thread, [codec, handler = std::move(handler)](ChannelMessage message, BinaryReply reply) {
            CodecResult<MethodCall> call = codec->decodeMethodCallMessage(message);
            // The call may carry a secret or plain data: no copy of it is freed unwiped. Freed before the handler
            // runs, for the room the handler needs. Borrowed bytes are the caller's: read in place, never wiped here.
            wipeBytes(message.bytes);
            std::vector<uint8_t>().swap(message.bytes);
            if (const auto* error = std::get_if<CodecError>(&call)) {
                reply(codec->encodeErrorEnvelope(std::string(channel_error::kCodec),
                                                 "undecodable method call: " + error->message, EncodableValue()));
                return;
            }
            MethodCall& decoded = std::get<MethodCall>(call);
            handler(decoded, std::make_unique<EnvelopeResult>(codec, std::move(reply)));
            wipeSecrets(*decoded.arguments());
        });
}

}  // namespace hostkit
