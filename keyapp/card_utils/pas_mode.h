#pragma once

#include <QString>

// Which device secret a password prompt asks for.
enum class PasMode { ModePIN, ModePUK, ModeClear, ModePasNote };

// The prompt title: "ПИН код", "PUK код", "Пароль очистки", "Пароль Блокнота".
QString pasModeTitle(PasMode mode);
