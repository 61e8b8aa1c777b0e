// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/plural.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// The table follows the three Russian forms. A last digit of 1 takes "группа", 2 to 4 take
// "группы", and everything else takes "групп", including 11 to 14 and 111 or 112. Negative counts
// choose by their magnitude, so -1 and -12 match 1 and 12.
TEST(PluralTest, EachCountTakesItsForm) {
    const struct {
        int64_t count;
        const char* expected;
    } cases[] = {
        {0, "0 групп"},     {1, "1 группа"},       {2, "2 группы"},   {4, "4 группы"},     {5, "5 групп"},
        {11, "11 групп"},   {12, "12 групп"},      {14, "14 групп"},  {15, "15 групп"},    {20, "20 групп"},
        {21, "21 группа"},  {22, "22 группы"},     {25, "25 групп"},  {101, "101 группа"}, {111, "111 групп"},
        {112, "112 групп"}, {1004, "1004 группы"}, {-1, "-1 группа"}, {-12, "-12 групп"},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.count);
        EXPECT_EQ(countedNoun(entry.count, Nouns::groups), QString::fromUtf8(entry.expected));
    }
    // The int64 minimum has no positive counterpart; its last two digits, 08, give "групп".
    EXPECT_EQ(pluralForm(std::numeric_limits<int64_t>::min(), Nouns::groups), QStringLiteral("групп"));
    EXPECT_EQ(pluralForm(2, Nouns::bytes), QStringLiteral("байта"));
    // Other nouns choose their form by the same rule: 21 takes the form of 1.
    EXPECT_EQ(pluralForm(21, Nouns::charactersGenitive), QStringLiteral("символа"));
}

}  // namespace
