// SPDX-License-Identifier: GPL-3.0-or-later
#include "work_mode.h"

QString workModeName(WorkMode mode) {
    switch (mode) {
        case WorkMode::ModeDS:
            return QStringLiteral("Для себя");
        case WorkMode::ModeTT:
            return QStringLiteral("Точка-точка");
        case WorkMode::ModeGR:
            return QStringLiteral("Группа");
        // ModeUnknown breaks out to the empty string below, and so does any value that is not an
        // enumerator.
        case WorkMode::ModeUnknown:
            break;
    }
    return {};
}
