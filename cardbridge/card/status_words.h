// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Every status word the library looks at, under one name each, and the one table (status_words.cpp) that
// turns them into result codes. A status word's name is its general meaning; what it means for a
// particular command of this device is in the table.

#include <cstdint>
#include <optional>

#include "virel_card.h"

namespace virel::card {

enum class StatusWord : uint16_t {
    Ok = 0x9000,
    VerificationFailed = 0x63C0,  // after VERIFY the low nibble holds the tries left
    WrongLength = 0x6700,
    SecurityNotSatisfied = 0x6982,
    AuthenticationBlocked = 0x6983,
    ReferenceDataNotUsable = 0x6984,
    ConditionsNotSatisfied = 0x6985,
    FileNotFound = 0x6A82,
    RecordNotFound = 0x6A83,
    NotEnoughMemory = 0x6A84,
    ReferencedDataNotFound = 0x6A88,
    WrongParameters = 0x6B00,  // P1-P2, which for a read is an offset past the file's end
};

// First bytes of status words that the reader layer answers itself with a follow-up command.
namespace sw1 {
constexpr uint8_t MoreData = 0x61;  // SW2 bytes wait for GET RESPONSE
constexpr uint8_t WrongLe = 0x6C;   // repeat with Le = SW2
}  // namespace sw1

constexpr uint16_t statusValue(StatusWord statusWord) { return static_cast<uint16_t>(statusWord); }

// The reader's last status word (0 for no reader).
inline StatusWord lastStatus(const ReaderHandle* reader) { return static_cast<StatusWord>(GetSW(reader)); }

// The commands whose status words mean something of their own; Any holds the meanings every command shares.
enum class CardCommand : uint8_t {
    Any,
    Verify,
    ChangeReferenceData,
    CreateGroup,
    DeleteGroup,
    RenameGroup,
    SelectGroup,
    ChangeGroupPassPhrase,
    CreateGroupInvitation,
    AcceptGroupInvitation,
};

// The result code `command` gives the status word, or nothing when the table has no row for the pair.
std::optional<LibResult> statusResult(CardCommand command, uint16_t statusWord);

}  // namespace virel::card
