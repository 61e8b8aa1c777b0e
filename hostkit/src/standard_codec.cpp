// SPDX-License-Identifier: GPL-3.0-or-later
#include "hostkit/standard_codec.h"

#include <bit>
#include <cstring>
#include <stdexcept>

namespace hostkit {
namespace {

// The enumerators' values 0 to 9 are the wire tags listed in the header, so reordering them
// changes the format.
enum class ValueTag : uint8_t { Null, True, False, Int32, Int64, Double, String, Bytes, List, Map };
// The not-implemented reply has no tag: it is the empty envelope.
enum class EnvelopeTag : uint8_t { Success, Error };

// A 64-bit value at 7 bits per byte needs at most 10 bytes.
constexpr size_t kMaxVarintBytes = 10;

// Counts 7-bit groups. Example: 127 takes 1 byte, 128 takes 2, and 300 takes 2.
size_t varintSize(uint64_t value) {
    size_t size = 1;
    while (value >= 0x80) {
        value >>= 7;
        ++size;
    }
    return size;
}

// The size prefix plus the payload. Example: "abc" takes 1 + 3 = 4 bytes.
size_t sizedSize(size_t size) { return varintSize(size) + size; }

// Lent: borrowed bytes take no room in the message, only their tag and size.
size_t encodedSize(const EncodableValue& value, bool lent = false) {
    // Must count exactly what Writer::write produces. Any difference makes the reserve in Writer
    // wrong and costs a reallocation with a copy of the payload.
    struct Sizer {
        bool lent;
        size_t operator()(std::monostate) const { return 1; }
        size_t operator()(bool) const { return 1; }
        size_t operator()(int32_t) const { return 1 + 4; }
        size_t operator()(int64_t) const { return 1 + 8; }
        size_t operator()(double) const { return 1 + 8; }
        size_t operator()(const std::string& text) const { return 1 + sizedSize(text.size()); }
        size_t operator()(const std::vector<uint8_t>& bytes) const { return 1 + sizedSize(bytes.size()); }
        size_t operator()(const BorrowedBytes& borrowed) const {
            const size_t size = borrowed.bytes.size();
            // When lent, the payload is listed beside the message instead of inside it, so only
            // the tag and the size are counted.
            return 1 + (lent ? varintSize(size) : sizedSize(size));
        }
        size_t operator()(const EncodableList& list) const {
            size_t size = 1 + varintSize(list.size());
            for (const EncodableValue& item : list) size += encodedSize(item, lent);
            return size;
        }
        size_t operator()(const EncodableMap& map) const {
            size_t size = 1 + varintSize(map.size());
            // Map keys are written as sized bytes with no tag, unlike string values.
            for (const auto& [key, item] : map) size += sizedSize(key.size()) + encodedSize(item, lent);
            return size;
        }
    };
    // Visits the underlying variant directly, so each alternative selects its own overload.
    return std::visit(Sizer{lent}, static_cast<const EncodableVariant&>(value));
}

// Appends into a buffer reserved to its final size, so the payload is copied exactly once. With a list of borrowed
// payloads, borrowed bytes are listed there instead of copied.
class Writer {
public:
    // borrowed, when given, collects the lent payloads. Without it, borrowed bytes are copied
    // inline like owned ones.
    explicit Writer(size_t size, std::vector<ChannelMessage::Borrowed>* borrowed = nullptr) : m_borrowed(borrowed) {
        m_bytes.reserve(size);
    }

    void tag(ValueTag tag) { m_bytes.push_back(static_cast<uint8_t>(tag)); }
    void tag(EnvelopeTag tag) { m_bytes.push_back(static_cast<uint8_t>(tag)); }

    // Little-endian base 128: the low 7 bits come first, and the high bit marks that more bytes
    // follow. Example: 300 is written as 0xAC 0x02.
    void varint(uint64_t value) {
        while (value >= 0x80) {
            m_bytes.push_back(static_cast<uint8_t>(value | 0x80));
            value >>= 7;
        }
        m_bytes.push_back(static_cast<uint8_t>(value));
    }

    template <typename T>
    void fixed(T value) {
        // The value's in-memory bytes are copied as they are, which matches the wire order only on
        // little-endian hosts, hence the assertion.
        static_assert(std::endian::native == std::endian::little, "the wire format is little-endian");
        const auto* raw = reinterpret_cast<const uint8_t*>(&value);
        m_bytes.insert(m_bytes.end(), raw, raw + sizeof value);
    }

    // Shared by strings, owned byte lists, method names, map keys and error codes and messages.
    void sized(const void* data, size_t size) {
        varint(size);
        const auto* raw = static_cast<const uint8_t*>(data);
        m_bytes.insert(m_bytes.end(), raw, raw + size);
    }

    void value(const EncodableValue& value) {
        std::visit([this](const auto& item) { write(item); }, static_cast<const EncodableVariant&>(value));
    }

    std::vector<uint8_t> take() { return std::move(m_bytes); }

private:
    void write(std::monostate) { tag(ValueTag::Null); }
    void write(bool flag) { tag(flag ? ValueTag::True : ValueTag::False); }
    void write(int32_t number) {
        tag(ValueTag::Int32);
        fixed(number);
    }
    void write(int64_t number) {
        tag(ValueTag::Int64);
        fixed(number);
    }
    void write(double number) {
        tag(ValueTag::Double);
        fixed(number);
    }
    void write(const std::string& text) {
        tag(ValueTag::String);
        sized(text.data(), text.size());
    }
    void write(const std::vector<uint8_t>& bytes) {
        tag(ValueTag::Bytes);
        sized(bytes.data(), bytes.size());
    }
    // With a borrowed list, only the size is written. The recorded offset is the position just
    // after the size, where an inline payload would have started, and that is the position the
    // Reader matches on.
    void write(const BorrowedBytes& borrowed) {
        tag(ValueTag::Bytes);
        if (m_borrowed == nullptr) {
            sized(borrowed.bytes.data(), borrowed.bytes.size());
            return;
        }
        varint(borrowed.bytes.size());
        m_borrowed->push_back({m_bytes.size(), borrowed.bytes});
    }
    void write(const EncodableList& list) {
        tag(ValueTag::List);
        varint(list.size());
        for (const EncodableValue& item : list) value(item);
    }
    // Keys are written in the map's own iteration order. The decoder accepts them only if they are
    // strictly ascending.
    void write(const EncodableMap& map) {
        tag(ValueTag::Map);
        varint(map.size());
        for (const auto& [key, item] : map) {
            sized(key.data(), key.size());
            value(item);
        }
    }

    std::vector<uint8_t> m_bytes;
    std::vector<ChannelMessage::Borrowed>* m_borrowed;
};

// Carries the offset of the failure out of any depth of recursion. decodeWhole is the only place
// that catches it.
struct DecodeFailure : std::runtime_error {
    DecodeFailure(const std::string& message, size_t offset) : std::runtime_error(message), offset(offset) {}
    size_t offset;
};

class Reader {
public:
    explicit Reader(std::span<const uint8_t> bytes, std::span<const ChannelMessage::Borrowed> borrowed = {})
        : m_bytes(bytes), m_borrowed(borrowed) {}

    size_t remaining() const { return m_bytes.size() - m_offset; }

    uint8_t byte() {
        need(1, "value");
        return m_bytes[m_offset++];
    }

    // At most 10 bytes are read, and the 10th may only hold bit 63, so it must be 0 or 1. A final
    // zero byte after the first byte is a longer spelling than needed: for example, 0x80 0x00 for
    // 0 is rejected.
    uint64_t varint() {
        const size_t start = m_offset;
        uint64_t value = 0;
        for (size_t index = 0; index < kMaxVarintBytes; ++index) {
            const uint8_t part = byte();
            if (index == kMaxVarintBytes - 1 && part > 1) fail("size does not fit 64 bits", start);
            value |= static_cast<uint64_t>(part & 0x7F) << (7 * index);
            if ((part & 0x80) == 0) {
                if (part == 0 && index > 0) fail("size not in its shortest form", start);
                return value;
            }
        }
        fail("size does not fit 64 bits", start);
    }

    // A size that the rest of the input can hold, each unit taking at least minUnitBytes.
    size_t size(size_t minUnitBytes, const char* what) {
        const size_t start = m_offset;
        return bounded(varint(), minUnitBytes, what, start);
    }

    template <typename T>
    T fixed() {
        need(sizeof(T), "number");
        T value;
        std::memcpy(&value, m_bytes.data() + m_offset, sizeof value);
        m_offset += sizeof value;
        return value;
    }

    std::string text(const char* what) {
        const size_t length = size(1, what);
        // The bytes are taken as they are; they are not checked to be valid UTF-8.
        std::string text(reinterpret_cast<const char*>(m_bytes.data() + m_offset), length);
        m_offset += length;
        return text;
    }

    // A payload the message lists as borrowed at this point is read in place; any other is copied out of the input.
    EncodableValue bytes() {
        const size_t sizeStart = m_offset;
        const uint64_t announced = varint();
        // A borrowed payload is matched only when the next listed entry starts exactly here.
        // Entries are consumed in order, so each one must line up with a byte list in encoding
        // order.
        if (!m_borrowed.empty() && m_borrowed.front().offset == m_offset) {
            const std::span<const uint8_t> borrowed = m_borrowed.front().bytes;
            if (announced != borrowed.size()) fail("borrowed bytes of another size than the byte list", sizeStart);
            m_borrowed = m_borrowed.subspan(1);
            return BorrowedBytes{borrowed};
        }
        // An inline payload is copied, after its size has been checked against the input that
        // remains.
        const size_t length = bounded(announced, 1, "byte list", sizeStart);
        const uint8_t* start = m_bytes.data() + m_offset;
        m_offset += length;
        return std::vector<uint8_t>(start, start + length);
    }

    EncodableValue value(int depth = 0) {
        const size_t start = m_offset;
        // start is the tag's offset. It is reported by errors inside this value and by the depth
        // check.
        switch (static_cast<ValueTag>(byte())) {
            case ValueTag::Null:
                return EncodableValue();
            case ValueTag::True:
                return EncodableValue(true);
            case ValueTag::False:
                return EncodableValue(false);
            case ValueTag::Int32:
                return EncodableValue(fixed<int32_t>());
            case ValueTag::Int64:
                return EncodableValue(fixed<int64_t>());
            case ValueTag::Double:
                return EncodableValue(fixed<double>());
            case ValueTag::String:
                return EncodableValue(text("string"));
            case ValueTag::Bytes:
                return bytes();
            case ValueTag::List:
                // The top-level value is depth 0 and each list or map adds one. With a limit of
                // 64, the 65th nested container fails.
                return EncodableValue(list(depth + 1, start));
            case ValueTag::Map:
                return EncodableValue(map(depth + 1, start));
        }
        // Reached for tag bytes above 9, which match no enumerator in the switch.
        fail("unknown value tag " + std::to_string(m_bytes[start]), start);
    }

    // Trailing bytes and listed borrowed payloads that no byte list claimed both make the whole
    // input invalid.
    void end() const {
        if (remaining() != 0) fail(std::to_string(remaining()) + " trailing bytes", m_offset);
        if (!m_borrowed.empty()) fail("borrowed bytes where the message has no byte list", m_borrowed.front().offset);
    }

    [[noreturn]] static void fail(const std::string& message, size_t offset) { throw DecodeFailure(message, offset); }

private:
    // Dividing instead of multiplying size by minUnitBytes avoids overflow. Example: with 9 bytes
    // left and 2 bytes per map entry, at most 4 entries pass and 5 fail.
    size_t bounded(uint64_t size, size_t minUnitBytes, const char* what, size_t start) const {
        if (size > remaining() / minUnitBytes) fail(std::string(what) + " larger than the rest of the input", start);
        return static_cast<size_t>(size);
    }

    void need(size_t count, const char* what) const {
        if (remaining() < count) fail(std::string("input ends inside a ") + what, m_offset);
    }

    void checkDepth(int depth, size_t start) const {
        if (depth > StandardCodec::kMaxNestingDepth) {
            fail("nesting deeper than " + std::to_string(StandardCodec::kMaxNestingDepth), start);
        }
    }

    // No reserve from the announced count: only decoded items take memory, whatever the input claims.
    EncodableList list(int depth, size_t start) {
        checkDepth(depth, start);
        const size_t count = size(1, "list count");
        EncodableList list;
        for (size_t index = 0; index < count; ++index) list.push_back(value(depth));
        return list;
    }

    EncodableMap map(int depth, size_t start) {
        checkDepth(depth, start);
        const size_t count = size(2, "map count");
        EncodableMap map;
        for (size_t index = 0; index < count; ++index) {
            const size_t keyStart = m_offset;
            std::string key = text("map key");
            // Requiring each key to be greater than the last rejects both out-of-order and
            // repeated keys. It also makes the end hint exact.
            if (!map.empty() && !(map.rbegin()->first < key)) fail("map keys not in ascending order", keyStart);
            map.emplace_hint(map.end(), std::move(key), value(depth));
        }
        return map;
    }

    std::span<const uint8_t> m_bytes;
    std::span<const ChannelMessage::Borrowed> m_borrowed;
    size_t m_offset = 0;
};

// The Reader is taken by value, so each decode starts at offset 0. Only DecodeFailure becomes a
// CodecError; other exceptions, such as a failed allocation, propagate.
template <typename T, typename Parse>
CodecResult<T> decodeWhole(Reader reader, Parse parse) {
    try {
        T result = parse(reader);
        reader.end();
        return result;
    } catch (const DecodeFailure& failure) {
        return CodecError{failure.what(), failure.offset};
    }
}

MethodCall methodCall(Reader& reader) {
    // Read in its own statement, because the evaluation order of constructor arguments is
    // unspecified. The name must be read before the value.
    std::string method = reader.text("method name");
    return MethodCall(std::move(method), reader.value());
}

}  // namespace

const StandardCodec& StandardCodec::instance() {
    // The codec has no state, and the function-local static is initialised once even when first
    // reached from several threads.
    static const StandardCodec codec;
    return codec;
}

std::vector<uint8_t> StandardCodec::encodeValue(const EncodableValue& value) const {
    Writer writer(encodedSize(value));
    writer.value(value);
    return writer.take();
}

CodecResult<EncodableValue> StandardCodec::decodeValue(std::span<const uint8_t> bytes) const {
    return decodeWhole<EncodableValue>(Reader(bytes), [](Reader& reader) { return reader.value(); });
}

std::vector<uint8_t> StandardCodec::encodeMethodCall(const std::string& method, const EncodableValue& argument) const {
    Writer writer(sizedSize(method.size()) + encodedSize(argument));
    writer.sized(method.data(), method.size());
    writer.value(argument);
    return writer.take();
}

CodecResult<MethodCall> StandardCodec::decodeMethodCall(std::span<const uint8_t> bytes) const {
    return decodeWhole<MethodCall>(Reader(bytes), methodCall);
}

ChannelMessage StandardCodec::encodeMethodCallMessage(const std::string& method, const EncodableValue& argument) const {
    ChannelMessage message;
    // Borrowed payloads are excluded from the size, since the Writer lists them in
    // message.borrowed instead of copying them.
    Writer writer(sizedSize(method.size()) + encodedSize(argument, true), &message.borrowed);
    writer.sized(method.data(), method.size());
    writer.value(argument);
    message.bytes = writer.take();
    return message;
}

CodecResult<MethodCall> StandardCodec::decodeMethodCallMessage(const ChannelMessage& message) const {
    return decodeWhole<MethodCall>(Reader(message.bytes, message.borrowed), methodCall);
}

std::vector<uint8_t> StandardCodec::encodeSuccessEnvelope(const EncodableValue& value) const {
    Writer writer(1 + encodedSize(value));
    writer.tag(EnvelopeTag::Success);
    writer.value(value);
    return writer.take();
}

std::vector<uint8_t> StandardCodec::encodeErrorEnvelope(const std::string& code, const std::string& message,
                                                        const EncodableValue& details) const {
    Writer writer(1 + sizedSize(code.size()) + sizedSize(message.size()) + encodedSize(details));
    writer.tag(EnvelopeTag::Error);
    writer.sized(code.data(), code.size());
    writer.sized(message.data(), message.size());
    writer.value(details);
    return writer.take();
}

// The empty envelope is the not-implemented reply. decodeEnvelope recognises it before reading any
// tag.
std::vector<uint8_t> StandardCodec::encodeNotImplementedEnvelope() const { return {}; }

CodecResult<MethodReply> StandardCodec::decodeEnvelope(std::span<const uint8_t> bytes) const {
    return decodeWhole<MethodReply>(Reader(bytes), [](Reader& reader) -> MethodReply {
        // Only a completely empty input means not implemented. A lone tag byte 0 still needs a
        // value and fails with "input ends inside a value".
        if (reader.remaining() == 0) return NotImplementedReply{};
        const uint8_t tag = reader.byte();
        switch (static_cast<EnvelopeTag>(tag)) {
            case EnvelopeTag::Success:
                return reader.value();
            case EnvelopeTag::Error: {
                PlatformError error;
                error.code = reader.text("error code");
                error.message = reader.text("error message");
                error.details = reader.value();
                return error;
            }
        }
        // The envelope tag is always the first byte, so offset 0 is reported.
        Reader::fail("unknown envelope tag " + std::to_string(tag), 0);
    });
}

}  // namespace hostkit
