// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include "base/card_context.h"
#include "base/interaction.h"
#include "base/pas_mode.h"

// True when the device is connected and, with askPin, the PIN (the notepad password with is_note_pin) is verified
// on it since it was connected. Which token it connects is the reader client's choice (keepToDevice). The caller
// disconnects when its operation is done.
bool checkAndReconnectReader(CardContext& context, bool askPin = true, bool is_note_pin = false);

// True when the secret is already verified or the cached value is accepted; shows nothing.
bool verifyPin(ReaderConnection& reader, bool is_note_pin);

// Opens the password prompt with the tries the secret has left; true once the device accepted the entered secret,
// false when the user cancelled. isOldVer has no effect.
bool showPinValidate(CardContext& context, bool isOldVer = false, PasMode pasMode = PasMode::ModePIN,
                     bool shouldDisconnect = true);

// What the prompt's "ОК" does with a non-empty entry. knownTries, when given, takes the tries left whenever the
// device's answer tells them (0 when blocked).
PromptVerdict confirmPassword(CardContext& context, const SecretText& entry, PasMode pasMode, bool shouldDisconnect,
                              int* knownTries = nullptr);

// Bluetooth permissions matter only on phone platforms.
bool requestBluetoothPermission(CardContext& context);
