// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>

// The device library's result codes that the application acts on.
namespace ResultCode {
inline constexpr int64_t ok = 0;
inline constexpr int64_t secretBlocked = 108;
// A wrong secret answers firstWrongSecret plus the tries left.
inline constexpr int64_t firstWrongSecret = 140;
inline constexpr int64_t lastWrongSecret = 155;
// The reader client's own answer when a connect kept to one token's serial number did not find it.
inline constexpr int64_t otherDevice = 141;
inline constexpr int64_t noDevice = 123;
// Several tokens are attached and none of them is the one wanted.
inline constexpr int64_t severalDevices = 124;
// Another program held the device longer than the library waits for it.
inline constexpr int64_t deviceBusy = 127;
// The device answered with a status word the command does not define.
inline constexpr int64_t unexpectedStatus = 120;
}  // namespace ResultCode

// Devices up to this version keep the tracking buffer that an NFC start repairs, send the PIN the old way over NFC
// and count as this version once their notepad file is created.
inline constexpr int64_t lastOldVersion = 4;

// The tries left after a wrong secret; nothing for any other code.
std::optional<int> triesLeft(int64_t code);

// A secret the device refused: wrong, or blocked.
bool isRefusedSecret(int64_t code);
