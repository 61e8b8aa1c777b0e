// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The three encryption modes; the numbers are the device's mode codes.
enum class WorkMode { ModeDS = 1, ModeTT = 2, ModeGR = 3, ModeUnknown = 0 };

// The mode's name on the screens: "Для себя", "Точка-точка", "Группа"; empty for ModeUnknown.
QString workModeName(WorkMode mode);

enum class EncOperation { OpEncrypt, OpDecrypt, OpUnknown };
