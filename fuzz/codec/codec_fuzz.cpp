// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds arbitrary bytes to every decoder of the standard codec. Besides crashes and sanitizer findings it checks
// that whatever decodes encodes back to the very same bytes (the format has one spelling per value).
#include <hostkit/standard_codec.h>

#include <cstdio>
#include <cstdlib>

namespace {

using hostkit::CodecResult;
using hostkit::StandardCodec;

void expectSameBytes(const std::vector<uint8_t>& encoded, std::span<const uint8_t> input, const char* what) {
    if (encoded.size() != input.size() || !std::equal(encoded.begin(), encoded.end(), input.begin())) {
        std::fprintf(stderr, "%s decoded but does not encode back to its input\n", what);
        std::abort();
    }
}

std::vector<uint8_t> reencoded(const StandardCodec& codec, const hostkit::MethodReply& reply) {
    if (const auto* value = std::get_if<hostkit::EncodableValue>(&reply)) return codec.encodeSuccessEnvelope(*value);
    if (const auto* error = std::get_if<hostkit::PlatformError>(&reply)) {
        return codec.encodeErrorEnvelope(error->code, error->message, error->details);
    }
    return codec.encodeNotImplementedEnvelope();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const StandardCodec& codec = StandardCodec::instance();
    const std::span<const uint8_t> input(data, size);

    const auto value = codec.decodeValue(input);
    if (const auto* decoded = std::get_if<hostkit::EncodableValue>(&value)) {
        expectSameBytes(codec.encodeValue(*decoded), input, "value");
    }
    const auto call = codec.decodeMethodCall(input);
    if (const auto* decoded = std::get_if<hostkit::MethodCall>(&call)) {
        expectSameBytes(codec.encodeMethodCall(decoded->method_name(), *decoded->arguments()), input, "method call");
    }
    const auto reply = codec.decodeEnvelope(input);
    if (const auto* decoded = std::get_if<hostkit::MethodReply>(&reply)) {
        expectSameBytes(reencoded(codec, *decoded), input, "reply envelope");
    }
    return 0;
}
