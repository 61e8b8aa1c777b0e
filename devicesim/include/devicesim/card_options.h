// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace devicesim {

enum class Protocol { T0, T1 };

using SerialNumber = std::array<uint8_t, 7>;
using AdminCode = std::array<uint8_t, 8>;

// What a freshly issued card is made of. A card loaded from an existing state file keeps its own
// content and uses only `stateFile` from here.
struct CardOptions {
    std::string pin;
    std::string puk;
    std::string erasePassword;
    std::string notePassword;
    std::string keyChangePassword;
    AdminCode adminCode{};
    SerialNumber serial{};
    uint16_t version = 18;  // 0: no version file at all
    std::string chip = "VX80NX64";
    Protocol protocol = Protocol::T1;
    std::optional<std::filesystem::path> stateFile;
};

// Reads 16 hexadecimal digits (the form the card library's setting uses); nullopt when malformed.
std::optional<AdminCode> parseAdminCode(std::string_view hex);

}  // namespace devicesim
