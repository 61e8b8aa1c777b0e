#pragma once
// The mode and chunk-flag values that EncryptFileData/DecryptFileData and the message functions take, as the
// application passes them.

#include <cstdint>

namespace virel::card::test {

constexpr uint32_t ModeDs = 1;
constexpr uint32_t ModeTt = 2;
constexpr uint32_t ModeGr = 3;
constexpr uint32_t First = 0x100;
constexpr uint32_t Last = 0x200;
constexpr uint32_t Host = 0x1;

}  // namespace virel::card::test
