// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <string_view>

#include "test_secrets.h"

// The test cards' secrets as the dialogs and the reader client take them.
inline QString secretText(std::string_view secret) {
    return QString::fromLatin1(secret.data(), static_cast<int>(secret.size()));
}
inline const QString testPin = secretText(testsupport::kPin);
inline const QString testPuk = secretText(testsupport::kPuk);
inline const QString testErasePassword = secretText(testsupport::kErasePassword);
inline const QString testNotePassword = secretText(testsupport::kNotePassword);
