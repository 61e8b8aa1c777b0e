// SPDX-License-Identifier: GPL-3.0-or-later
#include "test_secrets.h"

#include <cstdlib>
#include <string>

namespace testsupport {

// The build defines VIREL_CARD_* from tools/virtual-card-secrets.
constinit const std::string_view kPin = VIREL_CARD_PIN;
constinit const std::string_view kPuk = VIREL_CARD_PUK;
constinit const std::string_view kErasePassword = VIREL_CARD_ERASE_PASSWORD;
constinit const std::string_view kNotePassword = VIREL_CARD_NOTE_PASSWORD;
constinit const std::string_view kKeyChangePassword = VIREL_CARD_KEY_CHANGE_PASSWORD;
// Hex text of the admin code: defaultCardOptions parses it, and exportAdminCode puts it in the
// environment unchanged.
constinit const std::string_view kAdminCodeHex = VIREL_CARD_ADMIN_CODE;

devicesim::SerialNumber testSerial(unsigned index) {
    // A fixed prefix followed by one index byte; the cast keeps only the low 8 bits, so index 257
    // ends in byte 1.
    return {0x56, 0x52, 0x4C, 0x00, 0x00, 0x00, static_cast<uint8_t>(index)};
}

devicesim::CardOptions defaultCardOptions(unsigned index) {
    devicesim::CardOptions options;
    options.pin = kPin;
    options.puk = kPuk;
    options.erasePassword = kErasePassword;
    options.notePassword = kNotePassword;
    options.keyChangePassword = kKeyChangePassword;
    options.adminCode = *devicesim::parseAdminCode(kAdminCodeHex);
    options.serial = testSerial(index);
    return options;
}

// A string_view need not end in a null, so both are copied into std::string for setenv; the flag 1
// replaces any value already set.
void exportAdminCode() { setenv(std::string(kAdminCodeVariable).c_str(), std::string(kAdminCodeHex).c_str(), 1); }

}  // namespace testsupport
