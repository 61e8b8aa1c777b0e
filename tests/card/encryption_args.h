// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The mode values that EncryptFileData/DecryptFileData and the message functions take, as the application passes
// them, and the chunk flags of the public header under short names.

#include <cstdint>

#include "virel_card.h"

namespace virel::card::test {

constexpr uint32_t ModeDs = 1;
constexpr uint32_t ModeTt = 2;
constexpr uint32_t ModeGr = 3;
constexpr uint32_t First = FileChunkFirst;
constexpr uint32_t HostCipher = FileChunkHostCipher;
constexpr uint32_t Last = FileChunkLast;

}  // namespace virel::card::test
