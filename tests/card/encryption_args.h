#pragma once
// The mode values that EncryptFileData/DecryptFileData and the message functions take, as the application passes
// them, and the library's own chunk flags under short names.

#include <cstdint>

#include "encryption.h"

namespace virel::card::test {

constexpr uint32_t ModeDs = 1;
constexpr uint32_t ModeTt = 2;
constexpr uint32_t ModeGr = 3;
using chunk_flag::First;
using chunk_flag::HostCipher;
using chunk_flag::Last;

}  // namespace virel::card::test
