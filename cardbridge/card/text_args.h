// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Exported functions take NUL-terminated texts; these turn them into the byte ranges the command builders
// take and check their lengths, so every operation validates texts the same way before sending anything.

#include <cstdint>
#include <cstring>
#include <optional>
#include <span>

namespace virel::card {

// The text's bytes without the NUL; a null text is empty.
inline std::span<const uint8_t> textBytes(const char* text) {
    if (text == nullptr) {
        return {};
    }
    return {reinterpret_cast<const uint8_t*>(text), std::strlen(text)};
}

// The text's bytes, or nothing for a null text (VERIFY then only asks for the retry counter).
inline std::optional<std::span<const uint8_t>> optionalTextBytes(const char* text) {
    if (text == nullptr) {
        return std::nullopt;
    }
    return textBytes(text);
}

// Non-null and between `minimum` and `maximum` bytes long.
inline bool textLengthWithin(const char* text, size_t minimum, size_t maximum) {
    if (text == nullptr) {
        return false;
    }
    const size_t length = strnlen(text, maximum + 1);
    return length >= minimum && length <= maximum;
}

}  // namespace virel::card
