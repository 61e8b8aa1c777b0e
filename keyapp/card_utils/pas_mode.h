#pragma once

#include <QString>

// Which device secret a password prompt asks for.
enum class PasMode { ModePIN, ModePUK, ModeClear, ModePasNote };

// The prompt title: "ПИН код", "PUK код", "Пароль очистки", "Пароль Блокнота".
QString pasModeTitle(PasMode mode);

// What a prompt says about the tries the secret has left: "Осталось попыток: N", "<title> заблокирован" at 0, and
// nothing when they are unknown (negative).
QString triesLeftText(PasMode mode, int triesLeft);
