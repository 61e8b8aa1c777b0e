// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The administrative access code guards file creation on the device. It is a setting, never a constant in
// the code: VIREL_ADMIN_CODE holds it as 16 hexadecimal digits. Operations that need it check it before
// sending anything and fail with 102 when it is unset or malformed.

#include <optional>

#include "secure_buffer.h"

namespace virel::card {

constexpr size_t AdminCodeSize = 8;
constexpr const char* AdminCodeVariable = "VIREL_ADMIN_CODE";

// The 8 code bytes, or nothing when the setting is unset or not exactly 16 hexadecimal digits.
std::optional<SecureBuffer> adminAccessCode();

}  // namespace virel::card
