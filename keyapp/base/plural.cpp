// SPDX-License-Identifier: GPL-3.0-or-later
#include "plural.h"

const QString& pluralForm(int64_t count, const NounForms& forms) {
    int64_t lastTwo = count % 100;
    // A negative count uses its magnitude: -21 gives lastTwo 21, last 1, and the form one.
    if (lastTwo < 0) lastTwo = -lastTwo;
    const int64_t last = lastTwo % 10;
    // 11 to 14 end in 1 to 4 yet take many: 112 gives lastTwo 12, so many.
    if (lastTwo >= 11 && lastTwo <= 14) return forms.many;
    if (last == 1) return forms.one;
    if (last >= 2 && last <= 4) return forms.few;
    return forms.many;
}

QString countedNoun(int64_t count, const NounForms& forms) {
    return QString::number(count) + QLatin1Char(' ') + pluralForm(count, forms);
}
