// SPDX-License-Identifier: GPL-3.0-or-later
#include "result_codes.h"

std::optional<int> triesLeft(int64_t code) {
    // 143 gives 3 tries left and 140 gives 0; 108, blocked, gives nothing here.
    if (code < ResultCode::firstWrongSecret || code > ResultCode::lastWrongSecret) return std::nullopt;
    return static_cast<int>(code - ResultCode::firstWrongSecret);
}

bool isRefusedSecret(int64_t code) { return code == ResultCode::secretBlocked || triesLeft(code).has_value(); }
