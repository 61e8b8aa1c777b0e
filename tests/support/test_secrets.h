#pragma once

#include <string_view>

#include "devicesim/card_options.h"

namespace testsupport {

// The secrets every test card is issued with; tools/pcsc-rig issues its devices with the same ones.
constexpr std::string_view kPin = "1234";
constexpr std::string_view kPuk = "12345678";
constexpr std::string_view kErasePassword = "55555555";
constexpr std::string_view kNotePassword = "7777";
constexpr std::string_view kKeyChangePassword = "24682468";
// The administrative access code as the card library's VIREL_ADMIN_CODE setting spells it.
constexpr std::string_view kAdminCodeHex = "0123456789ABCDEF";
constexpr std::string_view kAdminCodeVariable = "VIREL_ADMIN_CODE";

// Serial number of test device `index` (1, 2, ...): 56 52 4C 00 00 00 index, as the rig numbers its devices.
devicesim::SerialNumber testSerial(unsigned index);

// Options of a new in-memory test card with the secrets above (no state file).
devicesim::CardOptions defaultCardOptions(unsigned index = 1);

// Sets VIREL_ADMIN_CODE in this process to kAdminCodeHex, so the card library and the test cards agree.
void exportAdminCode();

}  // namespace testsupport
