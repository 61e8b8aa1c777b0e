// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string_view>

#include "devicesim/card_options.h"

namespace testsupport {

// The secrets every test card is issued with, read from tools/virtual-card-secrets, whence tools/pcsc-rig issues its
// devices too. Constant-initialised, so they are set before any other static needs them.
extern const std::string_view kPin;
extern const std::string_view kPuk;
extern const std::string_view kErasePassword;
extern const std::string_view kNotePassword;
extern const std::string_view kKeyChangePassword;
// The administrative access code as the card library's VIREL_ADMIN_CODE setting spells it.
extern const std::string_view kAdminCodeHex;
constexpr std::string_view kAdminCodeVariable = "VIREL_ADMIN_CODE";

// Serial number of test device `index` (1, 2, ...): 56 52 4C 00 00 00 index, as the rig numbers its devices.
devicesim::SerialNumber testSerial(unsigned index);

// Options of a new in-memory test card with the secrets above (no state file).
devicesim::CardOptions defaultCardOptions(unsigned index = 1);

// Sets VIREL_ADMIN_CODE in this process to kAdminCodeHex, so the card library and the test cards agree.
void exportAdminCode();

}  // namespace testsupport
