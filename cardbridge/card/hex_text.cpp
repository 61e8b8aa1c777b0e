// SPDX-License-Identifier: GPL-3.0-or-later
#include "hex_text.h"

namespace virel::card {

namespace {

constexpr char UpperDigits[] = "0123456789ABCDEF";

int digitValue(char digit) {
    if (digit >= '0' && digit <= '9') {
        return digit - '0';
    }
    if (digit >= 'A' && digit <= 'F') {
        return digit - 'A' + 10;
    }
    if (digit >= 'a' && digit <= 'f') {
        return digit - 'a' + 10;
    }
    return -1;
}

bool isSeparator(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::optional<SecureBuffer> decodeHexText(const char* text) {
    if (text == nullptr) {
        return std::nullopt;
    }
    SecureBuffer bytes;
    const char* cursor = text;
    // Each pass takes one digit pair. Example: "A1 b2" gives 0xA1 then 0xB2.
    while (*cursor != '\0') {
        const int high = digitValue(cursor[0]);
        // The second digit is read only after a valid first one. At the terminating NUL it yields
        // -1, so an odd digit count fails.
        const int low = high < 0 ? -1 : digitValue(cursor[1]);
        if (low < 0) {
            return std::nullopt;
        }
        bytes.push_back(static_cast<uint8_t>(high << 4 | low));
        cursor += 2;
        // At most one separator is skipped, so two in a row fail on the next pair. A trailing
        // single separator is accepted.
        if (isSeparator(*cursor)) {
            ++cursor;
        }
    }
    return bytes;
}

void writeHexText(std::span<const uint8_t> bytes, char* output) {
    for (const uint8_t byte : bytes) {
        *output++ = UpperDigits[byte >> 4];
        *output++ = UpperDigits[byte & 0x0F];
    }
    *output = '\0';
}

}  // namespace virel::card
