// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <cstdint>

// The three Russian forms of a noun that follows a number: after 1, 21, 101…; after 2–4, 22–24…; after the rest
// (0, 5–20, 25…). A noun governed by a preposition or a comparison gives that case's forms ("больше 21 ячейки").
struct NounForms {
    QString one;
    QString few;
    QString many;
};

// The form of the noun that goes with count.
const QString& pluralForm(int64_t count, const NounForms& forms);

// The count and its noun: "1 группа", "2 группы", "5 групп".
QString countedNoun(int64_t count, const NounForms& forms);

namespace Nouns {
inline const NounForms groups{QStringLiteral("группа"), QStringLiteral("группы"), QStringLiteral("групп")};
inline const NounForms bytes{QStringLiteral("байт"), QStringLiteral("байта"), QStringLiteral("байт")};
// After "больше", "длиннее".
inline const NounForms bytesGenitive{QStringLiteral("байта"), QStringLiteral("байт"), QStringLiteral("байт")};
// After "не более", "длиннее".
inline const NounForms charactersGenitive{QStringLiteral("символа"), QStringLiteral("символов"),
                                          QStringLiteral("символов")};
}  // namespace Nouns
