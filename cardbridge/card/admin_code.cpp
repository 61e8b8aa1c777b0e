// SPDX-License-Identifier: GPL-3.0-or-later
#include "admin_code.h"

#include <cstdlib>
#include <cstring>

#include "hex_text.h"

namespace virel::card {

std::optional<SecureBuffer> adminAccessCode() {
    // Read on every use, so a corrected setting takes effect without restarting the host.
    const char* setting = std::getenv(AdminCodeVariable);
    if (setting == nullptr || std::strlen(setting) != 2 * AdminCodeSize) {
        return std::nullopt;
    }
    std::optional<SecureBuffer> code = decodeHexText(setting);
    if (!code || code->size() != AdminCodeSize) {
        return std::nullopt;
    }
    return code;
}

}  // namespace virel::card
