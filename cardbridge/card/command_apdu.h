// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Build each device command in a CommandApdu and send it with exchange(): the one path from a command
// builder to Transmit. The buffer is overwritten with 5A when it goes out of scope, so a secret that a
// command carried (PIN, password, pass phrase, key value) never outlives the exchange.

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>

#include "secure_buffer.h"
#include "virel_card.h"

namespace virel::card {

constexpr size_t MaxShortLc = 255;
constexpr size_t MaxResponseData = 256;
constexpr size_t NameFieldSize = 64;

class CommandApdu {
public:
    static constexpr size_t Capacity = 260;

    CommandApdu(std::initializer_list<uint8_t> bytes);
    ~CommandApdu();
    CommandApdu(const CommandApdu&) = delete;
    CommandApdu& operator=(const CommandApdu&) = delete;

    void append(uint8_t byte);
    void append(std::span<const uint8_t> bytes);
    // A 64-byte field: the text bytes, then zero bytes up to 64 (texts are checked to fit beforehand).
    void appendNameField(std::span<const uint8_t> text);

    // False once something did not fit: such a command is never sent.
    bool complete() const { return !m_overflowed; }
    std::span<const uint8_t> bytes() const { return {m_bytes.data(), m_length}; }

private:
    std::array<uint8_t, Capacity> m_bytes{};
    size_t m_length = 0;
    bool m_overflowed = false;
};

struct Exchange {
    uint32_t readerResult = 0;  // reader-layer code of Transmit
    SecureBuffer data;          // response data without the status word
};

// Sends the command through Transmit; the response may hold up to `capacity` data bytes.
Exchange exchange(ReaderHandle* reader, const CommandApdu& apdu, size_t capacity = MaxResponseData);

}  // namespace virel::card
