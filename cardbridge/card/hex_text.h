// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Opaque device bytes (messages, requests, invitations, duplicate data) reach callers as hexadecimal text:
// upper-case digits out; in, digits of either case in byte pairs, with single spaces or tabs allowed
// after a pair, so text copied from a message or a QR code with spacing still decodes.

#include <cstddef>
#include <optional>
#include <span>

#include "secure_buffer.h"

namespace virel::card {

// The decoded bytes, or nothing for a null text or a malformed one (odd digit, bad character, two
// separators in a row, a separator before the first pair).
std::optional<SecureBuffer> decodeHexText(const char* text);

// Bytes needed to hold the text of `byteCount` bytes with its NUL.
constexpr size_t hexTextSize(size_t byteCount) { return 2 * byteCount + 1; }

// Writes 2 digits per byte and a NUL; `output` must hold hexTextSize(bytes.size()) bytes.
void writeHexText(std::span<const uint8_t> bytes, char* output);

}  // namespace virel::card
