// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the message and the file operations share: the encryption modes, their argument checks and the
// device session set-up that both run before any data goes through the device.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "card_commands.h"
#include "virel_card.h"

namespace virel::card {

enum class EncryptionMode : uint32_t { Ds = 1, Tt = 2, Gr = 3 };

constexpr size_t MaxPassPhrase = 219;
constexpr size_t SessionKeySize = 32;

struct SessionRequest {
    EncryptionMode mode;
    std::span<const uint8_t> passPhrase;
    std::span<const uint8_t> groupName;  // used in mode GR only
};

// The mode value (1-3) and, for GR, a group name of 1-64 bytes; nothing when they are unusable. The pass
// phrase length is checked by setUpSession, after the security environment is set.
std::optional<SessionRequest> sessionRequest(uint32_t mode, const char* passPhrase, const char* groupName);

// SELECT application, MANAGE SECURITY ENVIRONMENT restore and set for the mode, the pass phrase length
// check (102) and, in mode GR, SELECT GROUP. Returns 0 or the failing code, not yet recorded.
LibResult setUpSession(ReaderHandle* reader, const SessionRequest& request);

// P2 of INIT ENCRYPT and INIT DECRYPT: the mode, with the bit that asks for the session key when the host
// does the bulk encryption.
uint8_t initP2(EncryptionMode mode, bool hostCipher);

}  // namespace virel::card
