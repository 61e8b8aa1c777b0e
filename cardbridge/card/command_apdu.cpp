// SPDX-License-Identifier: GPL-3.0-or-later
#include "command_apdu.h"

#include <algorithm>
#include <cstring>

#include "lib_result.h"

namespace virel::card {

namespace {
constexpr uint8_t WipePattern = 0x5A;
}

CommandApdu::CommandApdu(std::initializer_list<uint8_t> bytes) {
    append(std::span<const uint8_t>(bytes.begin(), bytes.size()));
}

CommandApdu::~CommandApdu() {
    // The whole array is overwritten, not only the first m_length bytes, so every byte any append
    // placed there is replaced with the wipe pattern, including bytes past a later overflow.
    std::fill(m_bytes.begin(), m_bytes.end(), WipePattern);
    // Keeps the fill from being dropped as a dead store.
    asm volatile("" : : "r"(m_bytes.data()) : "memory");
}

void CommandApdu::append(uint8_t byte) { append(std::span<const uint8_t>(&byte, 1)); }

void CommandApdu::append(std::span<const uint8_t> bytes) {
    // Comparing against the room left, rather than adding sizes, keeps m_length at or below
    // Capacity with no size_t overflow. A part that does not fit is dropped whole and the command
    // is only marked incomplete.
    if (bytes.size() > Capacity - m_length) {
        m_overflowed = true;
        return;
    }
    if (!bytes.empty()) {
        std::memcpy(m_bytes.data() + m_length, bytes.data(), bytes.size());
    }
    m_length += bytes.size();
}

void CommandApdu::appendNameField(std::span<const uint8_t> text) {
    // Example: a 10-byte text is followed by 54 zero bytes; a 65-byte text adds nothing and marks
    // the command.
    if (text.size() > NameFieldSize) {
        m_overflowed = true;
        return;
    }
    append(text);
    const std::array<uint8_t, NameFieldSize> padding{};
    append(std::span<const uint8_t>(padding.data(), NameFieldSize - text.size()));
}

Exchange exchange(ReaderHandle* reader, const CommandApdu& apdu, size_t capacity) {
    Exchange result;
    // An incomplete command never reaches Transmit.
    if (!apdu.complete()) {
        result.readerResult = reader_code::BadArgument;
        return result;
    }
    // The buffer is sized to at most 256 bytes, and `length` tells Transmit that room; Transmit
    // writes the received count back into it.
    result.data.assign(std::min(capacity, MaxResponseData), 0);
    uint32_t length = static_cast<uint32_t>(result.data.size());
    const std::span<const uint8_t> bytes = apdu.bytes();
    result.readerResult =
        Transmit(bytes.data(), static_cast<uint32_t>(bytes.size()), result.data.data(), &length, reader);
    // After a failed transmit no response bytes are left in the result.
    result.data.resize(result.readerResult == reader_code::Ok ? length : 0);
    return result;
}

}  // namespace virel::card
