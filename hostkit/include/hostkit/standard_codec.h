// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "hostkit/channel_message.h"
#include "hostkit/encodable_value.h"
#include "hostkit/method_call.h"

namespace hostkit {

// What a caller gets back instead of a value: an error reply of the handler, or a failure of the channel itself.
struct PlatformError {
    std::string code;
    std::string message;
    EncodableValue details;
};

// Codes of the platform errors the channel itself reports; an error reply of a handler keeps its own code.
namespace channel_error {
inline constexpr std::string_view kNoHandler = "no_handler";
inline constexpr std::string_view kNotImplemented = "not_implemented";
inline constexpr std::string_view kCodec = "codec_error";
}  // namespace channel_error

// The handler answered that it does not implement the method.
struct NotImplementedReply {};

using MethodReply = std::variant<EncodableValue, PlatformError, NotImplementedReply>;

struct CodecError {
    std::string message;
    size_t offset = 0;  // where in the input the decoder gave up
};

template <typename T>
using CodecResult = std::variant<T, CodecError>;

// The compact binary encoding of everything that crosses a channel.
//
// Value: one tag byte, then the payload. Sizes and counts are unsigned LEB128 in their shortest form; fixed-width
// numbers are little-endian.
//   0 null | 1 true | 2 false | 3 int32 (4 bytes) | 4 int64 (8 bytes) | 5 double (8 bytes, IEEE 754)
//   6 string (size, UTF-8 bytes) | 7 byte list (size, bytes) | 8 list (count, values)
//   9 map (count, then per entry: key size, key bytes, value; keys in ascending byte order)
// Method call: method name (size, bytes), then the argument value.
// Reply envelope: nothing (not implemented) | 0, value (success) | 1, code, message (size, bytes each), details value.
//
// The decoder accepts exactly what the encoder writes, so every value has one spelling: truncation, an unknown tag,
// a size larger than the rest of the input, a non-shortest size, map keys out of order or repeated, nesting deeper
// than kMaxNestingDepth or trailing bytes are errors. It never allocates more than the input can fill.
//
// Borrowed bytes are written as a byte list. In a ChannelMessage their payload is left out of the bytes and listed
// beside them; decoding such a message gives them back as borrowed bytes, read in place.
class StandardCodec {
public:
    static constexpr int kMaxNestingDepth = 64;

    static const StandardCodec& instance();

    std::vector<uint8_t> encodeValue(const EncodableValue& value) const;
    CodecResult<EncodableValue> decodeValue(std::span<const uint8_t> bytes) const;

    std::vector<uint8_t> encodeMethodCall(const std::string& method, const EncodableValue& argument) const;
    CodecResult<MethodCall> decodeMethodCall(std::span<const uint8_t> bytes) const;
    // The same call for a messenger within the process: borrowed bytes are not copied.
    ChannelMessage encodeMethodCallMessage(const std::string& method, const EncodableValue& argument) const;
    CodecResult<MethodCall> decodeMethodCallMessage(const ChannelMessage& message) const;

    std::vector<uint8_t> encodeSuccessEnvelope(const EncodableValue& value) const;
    std::vector<uint8_t> encodeErrorEnvelope(const std::string& code, const std::string& message,
                                             const EncodableValue& details) const;
    std::vector<uint8_t> encodeNotImplementedEnvelope() const;
    CodecResult<MethodReply> decodeEnvelope(std::span<const uint8_t> bytes) const;
};

}  // namespace hostkit
