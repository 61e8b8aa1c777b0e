// SPDX-License-Identifier: GPL-3.0-or-later
// Hexadecimal text in and out: the form in which requests, invitations and duplicates reach users.

#include "hex_text.h"

#include <gtest/gtest.h>

#include <string>

#include "scripted_card.h"

namespace virel::card::test {
namespace {

// One input text and the bytes it must decode to, in upper-case hex because hexOf renders them
// that way; null means the text must be rejected.
struct DecodeCase {
    const char* text;
    const char* bytes;  // null: malformed
};

class DecodeHexTest : public ::testing::TestWithParam<DecodeCase> {};

// Accepted: digit pairs in either case, separated by one space or tab, with one trailing separator
// allowed. Rejected: a doubled or leading separator, a separator inside a pair, an odd digit
// count, a non-hex digit and a newline. The empty text decodes to an empty buffer rather than
// failing.
TEST_P(DecodeHexTest, AcceptsPairsWithSingleSeparatorsOnly) {
    const std::optional<SecureBuffer> decoded = decodeHexText(GetParam().text);
    if (GetParam().bytes == nullptr) {
        EXPECT_FALSE(decoded) << GetParam().text;
        return;
    }
    ASSERT_TRUE(decoded) << GetParam().text;
    EXPECT_EQ(hexOf(Bytes(decoded->begin(), decoded->end())), GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(Texts, DecodeHexTest,
                         ::testing::Values(DecodeCase{"", ""}, DecodeCase{"0aFf", "0AFF"},
                                           DecodeCase{"0a ff\t10", "0AFF10"}, DecodeCase{"0A ", "0A"},
                                           DecodeCase{"0A  FF", nullptr}, DecodeCase{" 0A", nullptr},
                                           DecodeCase{"0 A", nullptr}, DecodeCase{"0AF", nullptr},
                                           DecodeCase{"0G", nullptr}, DecodeCase{"0A\nFF", nullptr}));

TEST(DecodeHexTest, NullTextIsMalformed) { EXPECT_FALSE(decodeHexText(nullptr)); }

TEST(WriteHexTest, WritesUpperCaseDigitsAndANul) {
    const Bytes bytes = bytesOf("00 9A FF 10");
    // hexTextSize gives two characters per byte plus the NUL, so 4 bytes need 9; prefilling with
    // 'x' shows that every one of them is written.
    std::string text(hexTextSize(bytes.size()), 'x');
    writeHexText(bytes, text.data());
    EXPECT_EQ(text, std::string("009AFF10") + '\0');
}

}  // namespace
}  // namespace virel::card::test
