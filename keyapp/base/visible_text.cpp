// SPDX-License-Identifier: GPL-3.0-or-later
#include "visible_text.h"

#include <algorithm>

bool isControlOrFormat(char16_t character) {
    return character < 0x20 || (character >= 0x7F && character <= 0x9F) ||
           (character >= 0x200B && character <= 0x200F) || (character >= 0x202A && character <= 0x202E) ||
           (character >= 0x2066 && character <= 0x2069);
}

// The check runs per UTF-16 unit. Every range listed lies outside the surrogates, so a character
// outside the BMP never matches.
QString nameProblem(const QString& name) {
    if (std::any_of(name.begin(), name.end(), [](QChar character) { return isControlOrFormat(character.unicode()); }))
        return QStringLiteral("Содержит управляющий или невидимый символ");
    // A name such as "  " is refused. An empty name falls through to the empty answer.
    if (!name.isEmpty() && name.trimmed().isEmpty()) return QStringLiteral("Не может состоять только из пробелов");
    return {};
}
