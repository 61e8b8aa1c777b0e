// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace devicesim {

// Status words the card answers with.
enum class Status : uint16_t {
    Ok = 0x9000,
    WrongLength = 0x6700,
    SecurityNotSatisfied = 0x6982,
    AuthenticationBlocked = 0x6983,
    ReferenceInUse = 0x6984,
    ConditionsNotSatisfied = 0x6985,
    NoCurrentFile = 0x6986,
    WrongData = 0x6A80,
    FunctionNotSupported = 0x6A81,
    FileNotFound = 0x6A82,
    NotEnoughMemory = 0x6A84,
    WrongParameters = 0x6A86,
    ReferenceNotFound = 0x6A88,
    FileExists = 0x6A89,
    WrongOffset = 0x6B00,
    InstructionNotSupported = 0x6D00,
    ClassNotSupported = 0x6E00,
    VerificationFailed = 0x63C0,  // low nibble: tries left
};

constexpr uint8_t kClassChainingBit = 0x10;
constexpr uint8_t kProprietaryChainingClass = 0x90;
// P1 of the duplication data command.
constexpr uint8_t kDuplicateRead = 0x01;
constexpr uint8_t kDuplicateWrite = 0x02;

struct Command {
    uint8_t cla = 0;
    uint8_t ins = 0;
    uint8_t p1 = 0;
    uint8_t p2 = 0;
    std::vector<uint8_t> data;
    std::optional<uint8_t> le;  // raw P3 of a 5-byte command, or a trailing byte after the data

    bool hasData() const { return !data.empty(); }
    // The header bytes as sent, for matching a command resent with a corrected Le.
    bool sameHeaderAndData(const Command& other) const;
};

// Splits an APDU the way the card sees it on the wire: 4 bytes, 5 bytes (P3 is Le), or a body of Lc
// data bytes with at most one trailing Le byte. nullopt when Lc does not match the length.
std::optional<Command> parseCommand(std::span<const uint8_t> apdu);

struct Reply {
    std::vector<uint8_t> data;
    uint16_t statusWord = static_cast<uint16_t>(Status::Ok);

    Reply() = default;
    Reply(Status status) : statusWord(static_cast<uint16_t>(status)) {}
    explicit Reply(std::vector<uint8_t> bytes) : data(std::move(bytes)) {}
    static Reply withStatusWord(uint16_t statusWord);
    bool ok() const { return statusWord == static_cast<uint16_t>(Status::Ok); }
};

std::vector<uint8_t> toWire(std::span<const uint8_t> data, uint16_t statusWord);

}  // namespace devicesim
