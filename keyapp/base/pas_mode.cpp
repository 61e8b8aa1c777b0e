// SPDX-License-Identifier: GPL-3.0-or-later
#include "pas_mode.h"

QString pasModeTitle(PasMode mode) {
    switch (mode) {
        case PasMode::ModePIN:
            return QStringLiteral("ПИН код");
        case PasMode::ModePUK:
            return QStringLiteral("PUK код");
        case PasMode::ModeClear:
            return QStringLiteral("Пароль очистки");
        case PasMode::ModePasNote:
            return QStringLiteral("Пароль Блокнота");
    }
    // Reached only for a value outside the enum's four, giving an empty title.
    return {};
}

QString triesLeftText(PasMode mode, int triesLeft) {
    // At zero the title is used, ModePIN giving "ПИН код заблокирован"; 3 gives "Осталось попыток:
    // 3" for every mode.
    if (triesLeft < 0) return {};
    if (triesLeft == 0) return pasModeTitle(mode) + QStringLiteral(" заблокирован");
    return QStringLiteral("Осталось попыток: %1").arg(triesLeft);
}
