// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Which device secret a password prompt asks for.
enum class PasMode { ModePIN, ModePUK, ModeClear, ModePasNote };

// The prompt title: "ПИН код", "PUK код", "Пароль очистки", "Пароль Блокнота".
QString pasModeTitle(PasMode mode);

// What a prompt says about the tries the secret has left: "Осталось попыток: N", "<title> заблокирован" at 0, and
// nothing when they are unknown (negative).
QString triesLeftText(PasMode mode, int triesLeft);

// What the password change page does: change a secret, or unblock one with the PUK.
enum class PasChangeMode { changePIN, unblockPIN, changePUK, changeClear, changePasNote, unblockPasNote };
