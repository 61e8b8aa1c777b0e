// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <hostkit/standard_codec.h>

#include <cmath>
#include <functional>
#include <limits>

namespace hostkit {
namespace {

// Tests the standard codec through its shared instance. Values, method calls and reply envelopes
// are encoded, decoded again and compared with what went in, and one fixed value is checked byte
// for byte. Malformed inputs must come back as a CodecError whose message holds a given phrase.
// Calls that lend byte lists from the caller's storage must keep those payloads out of the message
// bytes, read them in place when decoded, and splice back into the plain encoding.
const StandardCodec& codec() { return StandardCodec::instance(); }

// On a CodecError this records a non-fatal failure with the error's offset and message and returns
// a null value, so the caller's comparisons still run and fail instead of the test stopping.
EncodableValue decodedValue(const std::vector<uint8_t>& bytes) {
    auto decoded = codec().decodeValue(bytes);
    if (const auto* error = std::get_if<CodecError>(&decoded)) {
        ADD_FAILURE() << "decode failed at " << error->offset << ": " << error->message;
        return EncodableValue();
    }
    return std::get<EncodableValue>(decoded);
}

// Wraps the int 7 in single-element lists, one per level: depth 2 gives [[7]] and depth 0 gives
// the bare 7, so the depth equals the number of list levels.
EncodableValue nestedLists(int depth) {
    EncodableValue value(int32_t{7});
    for (int level = 0; level < depth; ++level) value = EncodableList{value};
    return value;
}

std::vector<uint8_t> tenMebibytes() {
    std::vector<uint8_t> bytes(10 * 1024 * 1024);
    // Each byte is its index times 31, cut to a byte, so the pattern keeps changing and a payload
    // read from the wrong place or cut short does not compare equal.
    for (size_t index = 0; index < bytes.size(); ++index) bytes[index] = static_cast<uint8_t>(index * 31);
    return bytes;
}

struct RoundTripCase {
    const char* name;
    EncodableValue value;
};

TEST(StandardCodec, RoundTripsEveryKindExactly) {
    // Covers each kind with its edge values: both integer widths at their limits, negative zero,
    // the smallest denormal, infinity, strings with non-ASCII text and an embedded NUL, empty and
    // 10 MiB byte lists, mixed lists and maps, a map with an empty key, and lists nested exactly
    // kMaxNestingDepth deep, the deepest the decoder accepts.
    const RoundTripCase cases[] = {
        {"null", EncodableValue()},
        {"true", true},
        {"false", false},
        {"int zero", int32_t{0}},
        {"int min", std::numeric_limits<int32_t>::min()},
        {"int max", std::numeric_limits<int32_t>::max()},
        {"int64 small", int64_t{5}},
        {"int64 min", std::numeric_limits<int64_t>::min()},
        {"int64 max", std::numeric_limits<int64_t>::max()},
        {"double", 3.25},
        {"double negative zero", -0.0},
        {"double max", std::numeric_limits<double>::max()},
        {"double denormal", std::numeric_limits<double>::denorm_min()},
        {"double infinity", -std::numeric_limits<double>::infinity()},
        {"empty string", std::string()},
        {"ascii string", "abc"},
        {"non-ASCII string", "Ключ ВИРЕЛ — 密钥 😀"},
        {"string with NUL", std::string("a\0b", 3)},
        {"empty byte list", std::vector<uint8_t>()},
        {"byte list", std::vector<uint8_t>{0x00, 0x7F, 0x80, 0xFF}},
        {"10 MiB byte list", tenMebibytes()},
        {"empty list", EncodableList()},
        {"list of ints", EncodableList{int32_t{1}, int32_t{2}}},
        {"mixed list", EncodableList{EncodableValue(), "x", int64_t{-1}, EncodableList{}, EncodableMap{}}},
        {"empty map", EncodableMap()},
        {"nested map", EncodableMap{{"", EncodableValue()},
                                    {"список", EncodableList{EncodableMap{{"b", std::vector<uint8_t>{1}}}}},
                                    {"z", EncodableMap{{"deep", EncodableMap{{"er", 1.5}}}}}}},
        {"nesting at the limit", nestedLists(StandardCodec::kMaxNestingDepth)},
    };
    for (const RoundTripCase& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const EncodableValue decoded = decodedValue(codec().encodeValue(testCase.value));
        // The kind must survive as well as the value, so the int64 5 has to come back as an int64
        // and not as an int32 of the same number.
        EXPECT_EQ(decoded.index(), testCase.value.index());
        EXPECT_TRUE(decoded == testCase.value);
    }
}

// NaN compares unequal to itself, so it cannot go through the == check of the round-trip table,
// and the decoded double only has to be some NaN.
TEST(StandardCodec, RoundTripsNaN) {
    const EncodableValue decoded = decodedValue(codec().encodeValue(std::numeric_limits<double>::quiet_NaN()));
    const auto* number = std::get_if<double>(&decoded);
    ASSERT_NE(number, nullptr);
    EXPECT_TRUE(std::isnan(*number));
}

TEST(StandardCodec, KeepsTheWireFormat) {
    const EncodableValue value =
        EncodableMap{{"a", EncodableList{int32_t{1}, int64_t{-1}, std::vector<uint8_t>{0xAB}}}};
    // Tag 9 and count 1 open the map, and its key 'a' follows as a length and its character with
    // no tag. Then come the list as tag 8 and count 3, the int32 1 as tag 3 and four little-endian
    // bytes, the int64 -1 as tag 4 and eight 0xFF bytes, and the byte list as tag 7, size 1 and
    // 0xAB.
    const std::vector<uint8_t> expected = {9,    1,    1,    'a',  8,    3,    3,    1,    0, 0, 0,   4,
                                           0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 7, 1, 0xAB};
    EXPECT_EQ(codec().encodeValue(value), expected);
    // Sizes are written in seven-bit groups, so 200, being above 127, takes two size bytes after
    // the one tag byte.
    EXPECT_EQ(codec().encodeValue(std::string(200, 'x')).size(), 1u + 2u + 200u);
}

TEST(StandardCodec, RoundTripsMethodCallsAndEnvelopes) {
    const EncodableValue argument = EncodableMap{{"text", "Привет"}, {"n", int32_t{-5}}};
    // Each step encodes and then decodes: a call keeps its name and arguments, a success envelope
    // keeps its value, an error envelope keeps its code, message and details, and the
    // not-implemented envelope decodes to a NotImplementedReply.
    auto call = codec().decodeMethodCall(codec().encodeMethodCall("setCopyText", argument));
    ASSERT_TRUE(std::holds_alternative<MethodCall>(call));
    EXPECT_EQ(std::get<MethodCall>(call).method_name(), "setCopyText");
    EXPECT_TRUE(*std::get<MethodCall>(call).arguments() == argument);

    auto success = codec().decodeEnvelope(codec().encodeSuccessEnvelope(argument));
    ASSERT_TRUE(std::holds_alternative<MethodReply>(success));
    const auto* value = std::get_if<EncodableValue>(&std::get<MethodReply>(success));
    ASSERT_NE(value, nullptr);
    EXPECT_TRUE(*value == argument);

    auto error = codec().decodeEnvelope(codec().encodeErrorEnvelope("E1", "сбой", argument));
    ASSERT_TRUE(std::holds_alternative<MethodReply>(error));
    const auto* platformError = std::get_if<PlatformError>(&std::get<MethodReply>(error));
    ASSERT_NE(platformError, nullptr);
    EXPECT_EQ(platformError->code, "E1");
    EXPECT_EQ(platformError->message, "сбой");
    EXPECT_TRUE(platformError->details == argument);

    auto notImplemented = codec().decodeEnvelope(codec().encodeNotImplementedEnvelope());
    ASSERT_TRUE(std::holds_alternative<MethodReply>(notImplemented));
    EXPECT_TRUE(std::holds_alternative<NotImplementedReply>(std::get<MethodReply>(notImplemented)));
}

// What a peer outside the process is sent: the message's bytes with each borrowed payload put where it belongs.
std::vector<uint8_t> wireForm(const ChannelMessage& message) {
    // Copies the message bytes up to each borrowed offset and then that payload, so the offsets
    // must not decrease. With 20 message bytes and one 5-byte payload at offset 8, the result is
    // bytes 0 to 7, the payload, then bytes 8 to 19: 25 bytes in all.
    std::vector<uint8_t> wire;
    size_t copied = 0;
    for (const ChannelMessage::Borrowed& borrowed : message.borrowed) {
        wire.insert(wire.end(), message.bytes.begin() + copied, message.bytes.begin() + borrowed.offset);
        wire.insert(wire.end(), borrowed.bytes.begin(), borrowed.bytes.end());
        copied = borrowed.offset;
    }
    wire.insert(wire.end(), message.bytes.begin() + copied, message.bytes.end());
    return wire;
}

// The three buffers are declared before owned and lent because members are initialized in
// declaration order. lent points into their storage, so they must exist first and stay in place
// while it is used.
struct LentCall {
    std::vector<uint8_t> chunk = tenMebibytes();
    std::vector<uint8_t> small{1, 2, 3};
    std::vector<uint8_t> empty;
    // The same call with owned byte lists, and with the three above borrowed.
    EncodableValue owned = arguments(chunk, small, empty);
    EncodableValue lent = arguments(BorrowedBytes{chunk}, BorrowedBytes{small}, BorrowedBytes{empty});

    // Both maps get the same shape: the first value under "chunk", the other two around an owned
    // {9} in a list, and a fixed string. The two calls differ only in how their byte lists are
    // held.
    static EncodableValue arguments(EncodableValue chunk, EncodableValue small, EncodableValue empty) {
        return EncodableMap{{"chunk", std::move(chunk)},
                            {"list", EncodableList{std::move(small), std::vector<uint8_t>{9}, std::move(empty)}},
                            {"text", "фраза"}};
    }
};

TEST(StandardCodec, LendsBorrowedBytesWithinTheProcessAndWritesThemAsByteLists) {
    const LentCall call;
    // The plain encoding writes borrowed bytes as ordinary byte lists, so the lent and owned calls
    // must produce identical bytes.
    const std::vector<uint8_t> wire = codec().encodeMethodCall("EncryptFile", call.owned);
    EXPECT_EQ(codec().encodeMethodCall("EncryptFile", call.lent), wire);

    const ChannelMessage message = codec().encodeMethodCallMessage("EncryptFile", call.lent);
    ASSERT_EQ(message.borrowed.size(), 3u);
    // The message bytes stay below 64 even though the chunk alone is 10 MiB. wireForm must then
    // rebuild exactly the plain encoding from them and the three payloads.
    EXPECT_LT(message.bytes.size(), 64u) << "no payload is copied into the message";
    EXPECT_EQ(wireForm(message), wire);

    auto decoded = codec().decodeMethodCallMessage(message);
    ASSERT_TRUE(std::holds_alternative<MethodCall>(decoded)) << std::get<CodecError>(decoded).message;
    const EncodableValue& arguments = *std::get<MethodCall>(decoded).arguments();
    EXPECT_TRUE(arguments == call.lent);
    const auto& map = std::get<EncodableMap>(arguments);
    const auto& list = std::get<EncodableList>(map.at("list"));
    // Equal data pointers show the decoder hands back BorrowedBytes that point into the caller's
    // buffers. The owned {9} stays an owned byte list, and the empty payload still comes back
    // borrowed.
    EXPECT_EQ(std::get<BorrowedBytes>(map.at("chunk")).bytes.data(), call.chunk.data()) << "read in place";
    EXPECT_EQ(std::get<BorrowedBytes>(list[0]).bytes.data(), call.small.data());
    EXPECT_TRUE(list[1] == EncodableValue(std::vector<uint8_t>{9}));
    EXPECT_TRUE(std::holds_alternative<BorrowedBytes>(list[2]));

    // What a peer gets is an ordinary call with owned byte lists.
    auto peer = codec().decodeMethodCall(wire);
    ASSERT_TRUE(std::holds_alternative<MethodCall>(peer));
    EXPECT_TRUE(*std::get<MethodCall>(peer).arguments() == call.owned);
}

// A message whose list of borrowed payloads does not fit its bytes is refused, and a byte list whose payload is
// missing is held to the bytes present, as in any input.
TEST(StandardCodec, RefusesAMessageWhoseBorrowedBytesDoNotFit) {
    const LentCall call;
    const ChannelMessage message = codec().encodeMethodCallMessage("EncryptFile", call.lent);
    struct Case {
        const char* name;
        std::function<void(ChannelMessage&)> spoil;
        const char* messagePart;
    };
    // Each case damages the borrowed list in one way. A payload cut to 10 bytes no longer matches
    // the size written in the bytes, and an entry at the very end points where no byte list
    // begins. Swapping or dropping entries leaves a byte list whose payload is not where it is
    // announced, so its size is checked against the bytes present.
    const Case cases[] = {
        {"shorter than announced", [](ChannelMessage& m) { m.borrowed[0].bytes = m.borrowed[0].bytes.first(10); },
         "of another size"},
        {"where there is no byte list",
         [](ChannelMessage& m) {
             m.borrowed.push_back({m.bytes.size(), m.borrowed[1].bytes});
         },
         "no byte list"},
        {"out of order", [](ChannelMessage& m) { std::swap(m.borrowed[0], m.borrowed[1]); },
         "larger than the rest of the input"},
        {"missing", [](ChannelMessage& m) { m.borrowed.clear(); }, "larger than the rest of the input"},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // A fresh copy per case keeps one case's damage out of the next.
        ChannelMessage spoilt = message;
        testCase.spoil(spoilt);
        auto decoded = codec().decodeMethodCallMessage(spoilt);
        const auto* error = std::get_if<CodecError>(&decoded);
        ASSERT_NE(error, nullptr);
        EXPECT_NE(error->message.find(testCase.messagePart), std::string::npos) << error->message;
    }
}

enum class Decoder { Value, MethodCall, Envelope };

struct MalformedCase {
    const char* name;
    Decoder decoder;
    std::vector<uint8_t> bytes;
    const char* messagePart;
};

std::vector<uint8_t> listsNestedBeyondTheLimit() {
    std::vector<uint8_t> bytes;
    // Each pass adds tag 8 and count 1 for a one-element list, giving one list more than
    // kMaxNestingDepth, and the final byte 0 is the innermost one-byte value. The decoder must
    // fail on depth, not on running out of input.
    for (int level = 0; level <= StandardCodec::kMaxNestingDepth; ++level) bytes.insert(bytes.end(), {8, 1});
    bytes.push_back(0);
    return bytes;
}

TEST(StandardCodec, RejectsMalformedInput) {
    // Sizes are read in seven-bit groups, lowest first, and a set high bit means more groups
    // follow. Nine 0x80 bytes and 0x01 give 2^63, far beyond the input; nine 0xFF bytes and 0x02
    // set a bit past 64; 0x81 0x00 spells 1 in two bytes where one would do. Map keys must be
    // strictly ascending, so a repeated key fails like a reversed pair. Any byte left after a
    // complete value, call or envelope is refused.
    const MalformedCase cases[] = {
        {"empty value", Decoder::Value, {}, "ends inside"},
        {"unknown tag", Decoder::Value, {10}, "unknown value tag 10"},
        {"unknown high tag", Decoder::Value, {0xFF}, "unknown value tag 255"},
        {"truncated int", Decoder::Value, {3, 1, 2, 3}, "ends inside"},
        {"truncated int64", Decoder::Value, {4, 1, 2, 3, 4, 5, 6, 7}, "ends inside"},
        {"truncated double", Decoder::Value, {5, 0}, "ends inside"},
        {"string longer than input", Decoder::Value, {6, 5, 'a', 'b'}, "larger than the rest"},
        {"byte list of 2^63 bytes",
         Decoder::Value,
         {7, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01},
         "larger than the rest"},
        {"size beyond 64 bits",
         Decoder::Value,
         {7, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02},
         "does not fit 64 bits"},
        {"size without end", Decoder::Value, {7, 0x80, 0x80}, "ends inside"},
        {"size not shortest", Decoder::Value, {6, 0x81, 0x00, 'a'}, "shortest form"},
        {"trailing byte", Decoder::Value, {0, 0}, "1 trailing bytes"},
        {"list count beyond input", Decoder::Value, {8, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0}, "larger than the rest"},
        {"list ends early", Decoder::Value, {8, 2, 0, 3}, "ends inside"},
        {"map count beyond input", Decoder::Value, {9, 2, 0, 0}, "larger than the rest"},
        {"map key beyond input", Decoder::Value, {9, 1, 9, 'k'}, "larger than the rest"},
        {"map value missing", Decoder::Value, {9, 1, 1, 'k'}, "ends inside"},
        {"repeated map key", Decoder::Value, {9, 2, 1, 'k', 0, 1, 'k', 1}, "not in ascending order"},
        {"map keys out of order", Decoder::Value, {9, 2, 1, 'k', 0, 1, 'a', 1}, "not in ascending order"},
        {"nesting beyond the limit", Decoder::Value, listsNestedBeyondTheLimit(), "nesting deeper than 64"},
        {"empty method call", Decoder::MethodCall, {}, "ends inside"},
        {"method name beyond input", Decoder::MethodCall, {4, 'e', 'c'}, "larger than the rest"},
        {"method call without argument", Decoder::MethodCall, {1, 'e'}, "ends inside"},
        {"method call with trailing byte", Decoder::MethodCall, {1, 'e', 0, 0}, "trailing"},
        {"unknown envelope tag", Decoder::Envelope, {2, 0}, "unknown envelope tag 2"},
        {"success without value", Decoder::Envelope, {0}, "ends inside"},
        {"error without message", Decoder::Envelope, {1, 1, 'E'}, "ends inside"},
        {"error without details", Decoder::Envelope, {1, 1, 'E', 0}, "ends inside"},
        {"success with trailing byte", Decoder::Envelope, {0, 0, 0}, "trailing"},
    };
    for (const MalformedCase& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Set from whichever decoder ran, this stays null when the input was accepted, and the
        // assertion below then fails.
        const CodecError* error = nullptr;
        CodecResult<EncodableValue> value;
        CodecResult<MethodCall> call = CodecError{};
        CodecResult<MethodReply> reply;
        switch (testCase.decoder) {
            case Decoder::Value:
                value = codec().decodeValue(testCase.bytes);
                error = std::get_if<CodecError>(&value);
                break;
            case Decoder::MethodCall:
                call = codec().decodeMethodCall(testCase.bytes);
                error = std::get_if<CodecError>(&call);
                break;
            case Decoder::Envelope:
                reply = codec().decodeEnvelope(testCase.bytes);
                error = std::get_if<CodecError>(&reply);
                break;
        }
        ASSERT_NE(error, nullptr);
        EXPECT_NE(error->message.find(testCase.messagePart), std::string::npos) << error->message;
    }
}

}  // namespace
}  // namespace hostkit
