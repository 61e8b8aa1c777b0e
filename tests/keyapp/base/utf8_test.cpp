// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/utf8.h"

#include <gtest/gtest.h>

namespace {

TEST(Utf8Test, OnlyWellFormedSequencesPass) {
    const struct {
        std::string_view bytes;
        int firstLength;
    } cases[] = {
        {"a", 1},
        {"\xD0\xAF", 2},          // Я
        {"\xE2\x80\xAE", 3},      // U+202E: well-formed, whatever it does to a terminal
        {"\xF0\x9F\x98\x80", 4},  // U+1F600
        {"\xF4\x8F\xBF\xBF", 4},  // U+10FFFF
        {"\xC0\xAF", 0},          // overlong "/"
        {"\xE0\x80\xAF", 0},      // overlong again
        {"\xED\xA0\x80", 0},      // a lone surrogate, U+D800
        {"\xF4\x90\x80\x80", 0},  // past U+10FFFF
        {"\xFF", 0},
        {"\x80", 0},   // a continuation without its lead
        {"\xD0", -1},  // cut short
        {"\xF0\x9F\x98", -1},
        {"\xF0\x9F\x28\x80", 0},  // not a continuation where one belongs
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(testing::PrintToString(entry.bytes));
        EXPECT_EQ(utf8SequenceLength(entry.bytes), entry.firstLength);
        EXPECT_EQ(isUtf8(entry.bytes), entry.firstLength > 0);
    }
    EXPECT_TRUE(isUtf8(""));
    EXPECT_TRUE(isUtf8("ПИН 1234"));
    EXPECT_FALSE(isUtf8("1234\xFF"));
}

}  // namespace
