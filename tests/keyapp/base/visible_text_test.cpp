// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/visible_text.h"

#include <gtest/gtest.h>

namespace {

// nameProblem returns one of these exact texts, or an empty string when the name is acceptable.
const QString controlProblem = QStringLiteral("Содержит управляющий или невидимый символ");
const QString spacesProblem = QStringLiteral("Не может состоять только из пробелов");

// An empty name passes. Names made only of spaces, no-break U+00A0 and ideographic U+3000
// included, are refused as spaces. ASCII controls, DEL, the C1 characters U+0085 and U+009B, the
// zero-width space, direction marks, embeddings, overrides and isolates are refused as control or
// format characters.
TEST(VisibleTextTest, NamesRefuseControlAndFormatCharactersAndMereSpaces) {
    const struct {
        QString name;
        QString problem;
    } cases[] = {
        {QStringLiteral("Работа"), {}},
        {QStringLiteral("Две  части и ёлка"), {}},
        {QString(), {}},
        {QStringLiteral(" "), spacesProblem},
        {QStringLiteral("\u00A0\u3000 "), spacesProblem},
        {QStringLiteral("a\x1b[2J"), controlProblem},
        {QStringLiteral("a\tb"), controlProblem},
        {QStringLiteral("a\nb"), controlProblem},
        {QString(QChar(0)), controlProblem},
        {QStringLiteral("a\x7f"), controlProblem},
        {QStringLiteral("a\u0085b"), controlProblem},
        {QStringLiteral("a\u009bb"), controlProblem},
        {QStringLiteral("a\u200bb"), controlProblem},
        {QStringLiteral("a\u200fb"), controlProblem},
        {QStringLiteral("invoice\u202efdp.exe"), controlProblem},
        {QStringLiteral("a\u202ab"), controlProblem},
        {QStringLiteral("a\u2066b\u2069"), controlProblem},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name.toStdString());
        // A single bad character anywhere, even after ordinary letters, is enough for the refusal.
        EXPECT_EQ(nameProblem(entry.name), entry.problem);
    }
    // The neighbours of each range stay allowed.
    for (const char16_t allowed :
         {u'\x20', u'\x7e', u'\u00a0', u'\u200a', u'\u2010', u'\u2029', u'\u202f', u'\u2065', u'\u206a'})
        EXPECT_FALSE(isControlOrFormat(allowed)) << int(allowed);
}

}  // namespace
