// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "devicesim/virtual_card.h"

namespace devicesimtest {

using Bytes = std::vector<uint8_t>;

struct Answer {
    Bytes data;
    uint16_t sw = 0;
};

// "00 A4 04 0C" style text to bytes; spaces are ignored.
Bytes hex(std::string_view text);
// Bytes to upper-case hexadecimal text without spaces, as the state file spells its fields.
std::string hexText(const Bytes& bytes);
Bytes concat(std::initializer_list<Bytes> parts);
Bytes field64(std::string_view text);  // NUL-padded 64-byte name or pass phrase field
Bytes textBytes(std::string_view text);
Bytes withLc(std::string_view header, const Bytes& data);

Answer send(devicesim::VirtualCard& card, const Bytes& apdu);
Answer send(devicesim::VirtualCard& card, std::string_view apduHex);

// SELECT application, then VERIFY of the given reference with the given secret.
void selectApplication(devicesim::VirtualCard& card);
uint16_t verify(devicesim::VirtualCard& card, uint8_t ref, std::string_view secret);

enum class Mode : uint8_t { Ds = 1, Tt = 2, Gr = 3 };

// The library's message sequence: environment for the mode, group selection, INIT, PSO pieces.
Answer encryptMessage(devicesim::VirtualCard& card, Mode mode, std::string_view passPhrase, const Bytes& plain,
                      std::string_view group = {});
Answer decryptMessage(devicesim::VirtualCard& card, Mode mode, std::string_view passPhrase, const Bytes& message,
                      std::string_view group = {});

}  // namespace devicesimtest
