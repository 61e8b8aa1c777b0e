// SPDX-License-Identifier: GPL-3.0-or-later
#include "apdu.h"

namespace devicesim {

namespace {
constexpr size_t kHeaderSize = 4;
}

// Le is left out of the comparison, so a command resent with only a different Le matches.
bool Command::sameHeaderAndData(const Command& other) const {
    return cla == other.cla && ins == other.ins && p1 == other.p1 && p2 == other.p2 && data == other.data;
}

// Only short lengths are handled: Lc is one byte, so a command carries at most 255 data bytes.
// Example: 00 A4 04 00 02 3F 00 has Lc 2 and ends at byte 7, giving data 3F 00 and no Le; one more
// byte would become Le. An Lc of 0 followed by more bytes is rejected.
std::optional<Command> parseCommand(std::span<const uint8_t> apdu) {
    if (apdu.size() < kHeaderSize) {
        return std::nullopt;
    }
    Command command{apdu[0], apdu[1], apdu[2], apdu[3], {}, std::nullopt};
    if (apdu.size() == kHeaderSize) {
        return command;
    }
    if (apdu.size() == kHeaderSize + 1) {
        command.le = apdu[4];
        return command;
    }
    const size_t lc = apdu[4];
    const size_t bodyEnd = kHeaderSize + 1 + lc;
    if (lc == 0 || apdu.size() < bodyEnd || apdu.size() > bodyEnd + 1) {
        return std::nullopt;
    }
    command.data.assign(apdu.begin() + kHeaderSize + 1, apdu.begin() + static_cast<std::ptrdiff_t>(bodyEnd));
    if (apdu.size() == bodyEnd + 1) {
        command.le = apdu[bodyEnd];
    }
    return command;
}

Reply Reply::withStatusWord(uint16_t statusWord) {
    Reply reply;
    reply.statusWord = statusWord;
    return reply;
}

// Example: no data with status 0x9000 gives 90 00.
std::vector<uint8_t> toWire(std::span<const uint8_t> data, uint16_t statusWord) {
    std::vector<uint8_t> wire(data.begin(), data.end());
    wire.push_back(static_cast<uint8_t>(statusWord >> 8));
    wire.push_back(static_cast<uint8_t>(statusWord & 0xFF));
    return wire;
}

}  // namespace devicesim
