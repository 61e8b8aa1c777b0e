// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "card_exchange.h"
#include "test_secrets.h"

using namespace devicesimtest;
using testsupport::defaultCardOptions;

namespace {

// These references go in P2 of the VERIFY, change and unblock commands below.
constexpr uint8_t kPin = 0x05;
constexpr uint8_t kPuk = 0x07;
constexpr uint8_t kErase = 0x09;
constexpr uint8_t kNote = 0x11;
constexpr uint8_t kKeyChange = 0x03;
constexpr uint8_t kAdmin = 0x73;

class SecretCommands : public ::testing::Test {
protected:
    void SetUp() override { selectApplication(m_card); }
    // A VERIFY with no data presents nothing and only reports the state. It answers 0x9000 once
    // the secret has been presented in this session, 0x63Cx with x tries left, or 0x6983 when
    // blocked. The tests check that it never spends a try.
    uint16_t tries(uint8_t ref) { return send(m_card, concat({hex("00 20 00"), Bytes{ref, 0x00}})).sw; }

    devicesim::VirtualCard m_card{defaultCardOptions()};
};

// The access code goes to the card as the eight bytes its setting spells in hexadecimal.
const std::string adminCode = [] {
    // The hex text is turned into raw bytes and kept in a std::string, so the access code can be
    // passed wherever the other secrets pass text.
    const Bytes code = hex(testsupport::kAdminCodeHex);
    return std::string(code.begin(), code.end());
}();

struct SecretCase {
    uint8_t ref;
    std::string_view right;
    uint16_t fullTries;  // 63Cx before any try
};

class EverySecret : public SecretCommands, public ::testing::WithParamInterface<SecretCase> {};

TEST_P(EverySecret, CountsWrongTriesBlocksAndNeverSpendsATryOnAQuestion) {
    const SecretCase secret = GetParam();
    EXPECT_EQ(tries(secret.ref), secret.fullTries);
    EXPECT_EQ(tries(secret.ref), secret.fullTries) << "asking must not spend a try";
    // The low nibble of 63Cx is the number of tries: 0x63C3 gives 3, and 0x63CF gives 15 for the
    // access code.
    const uint8_t full = secret.fullTries & 0x0F;
    // Wrong values have the right length (8 for the access code, 6 otherwise), so the length rule
    // lets them through and they count as tries.
    const std::string wrong(secret.ref == kAdmin ? 8 : 6, 'x');
    EXPECT_EQ(verify(m_card, secret.ref, wrong), 0x63C0 | (full - 1));
    EXPECT_EQ(verify(m_card, secret.ref, secret.right), 0x9000);
    EXPECT_EQ(tries(secret.ref), 0x9000) << "presented in this session";
    // The right answer restored the full count, so this wrong try leaves full − 1 again rather
    // than full − 2.
    EXPECT_EQ(verify(m_card, secret.ref, wrong), 0x63C0 | (full - 1)) << "a right answer restores the counter";
    // For the PIN (full 3) the try above left 2, this loop runs once to leave 1, and the next line
    // takes it to 0. For the access code (15) the loop counts 13 down to 1.
    for (uint8_t left = full - 2; left > 0; --left) {
        EXPECT_EQ(verify(m_card, secret.ref, wrong), 0x63C0 | left);
    }
    EXPECT_EQ(verify(m_card, secret.ref, wrong), 0x63C0);
    // Once the count reaches zero, even the right value is refused with 0x6983, and the empty
    // VERIFY reports the same.
    EXPECT_EQ(verify(m_card, secret.ref, secret.right), 0x6983);
    EXPECT_EQ(tries(secret.ref), 0x6983);
}

INSTANTIATE_TEST_SUITE_P(Secrets, EverySecret,
                         ::testing::Values(SecretCase{kPin, testsupport::kPin, 0x63C3},
                                           SecretCase{kPuk, testsupport::kPuk, 0x63C5},
                                           SecretCase{kErase, testsupport::kErasePassword, 0x63C3},
                                           SecretCase{kNote, testsupport::kNotePassword, 0x63C3},
                                           SecretCase{kKeyChange, testsupport::kKeyChangePassword, 0x63C3},
                                           SecretCase{kAdmin, adminCode, 0x63CF}));

// Each case breaks a rule before any comparison. The PIN may be neither 3 characters nor 65, and
// the access code must be exactly 8. An unknown reference gets 0x6A88. The PIN still shows three
// tries, so none of these cost one.
TEST_F(SecretCommands, LengthRuleRefusesWithoutSpendingATry) {
    struct Case {
        uint8_t ref;
        std::string_view value;
        uint16_t sw;
    };
    const Case cases[] = {
        {kPin, "123", 0x6700},
        {kPin, std::string_view("1234567890123456789012345678901234567890123456789012345678901234X"), 0x6700},
        {kAdmin, "0123456", 0x6700},
        {kAdmin, "012345678", 0x6700},
        {0x42, "1234", 0x6A88},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(verify(m_card, c.ref, c.value), c.sw) << int(c.ref) << " " << c.value;
    }
    EXPECT_EQ(tries(kPin), 0x63C3);
}

TEST_F(SecretCommands, ChangeNeedsTheMatchingVerifyAndTakesEffect) {
    // Changing the PIN needs the PIN itself presented: with nothing presented, and with only the
    // PUK, the card answers 0x6982. A two-character new value breaks the length rule, and
    // reference 0x73 cannot be changed at all.
    EXPECT_EQ(send(m_card, withLc("00 24 01 05", textBytes("4321"))).sw, 0x6982);
    ASSERT_EQ(verify(m_card, kPuk, testsupport::kPuk), 0x9000);
    EXPECT_EQ(send(m_card, withLc("00 24 01 05", textBytes("4321"))).sw, 0x6982)
        << "the PUK alone does not change the PIN";
    ASSERT_EQ(verify(m_card, kPin, testsupport::kPin), 0x9000);
    EXPECT_EQ(send(m_card, withLc("00 24 01 05", textBytes("43"))).sw, 0x6700);
    EXPECT_EQ(send(m_card, withLc("00 24 01 05", textBytes("4321"))).sw, 0x9000);
    EXPECT_EQ(send(m_card, withLc("00 24 01 73", textBytes("01234567"))).sw, 0x6A88) << "the access code is fixed";
    // After a reset the change must still hold. The old PIN fails and costs a try (0x63C2), and
    // the new one is accepted.
    m_card.reset();
    selectApplication(m_card);
    EXPECT_EQ(verify(m_card, kPin, testsupport::kPin), 0x63C2);
    EXPECT_EQ(verify(m_card, kPin, "4321"), 0x9000);
}

TEST_F(SecretCommands, UnblockNeedsThePukAndLetsANewValueBeSet) {
    // Three wrong PINs use up all three tries and block it. The return values are ignored because
    // the line after checks the result.
    for (int i = 0; i < 3; ++i) {
        verify(m_card, kPin, "0000");
    }
    ASSERT_EQ(tries(kPin), 0x6983);
    // Unblocking reference 0x05 is refused until the PUK is presented. Unblocking reference 0x07
    // is refused with 0x6A88 even after that.
    EXPECT_EQ(send(m_card, "00 2C 03 05 00").sw, 0x6982);
    ASSERT_EQ(verify(m_card, kPuk, testsupport::kPuk), 0x9000);
    EXPECT_EQ(send(m_card, "00 2C 03 07 00").sw, 0x6A88) << "the PUK does not unblock itself";
    EXPECT_EQ(send(m_card, "00 2C 03 05 00").sw, 0x9000);
    // The unblock restores three tries, and right after it the change to a new PIN is accepted.
    EXPECT_EQ(tries(kPin), 0x63C3);
    EXPECT_EQ(send(m_card, withLc("00 24 01 05", textBytes("9876"))).sw, 0x9000);
    EXPECT_EQ(verify(m_card, kPin, "9876"), 0x9000);
}

TEST_F(SecretCommands, CardResetClearsTheSecurityStatus) {
    ASSERT_EQ(verify(m_card, kPin, testsupport::kPin), 0x9000);
    ASSERT_EQ(verify(m_card, kPuk, testsupport::kPuk), 0x9000);
    // 0x6A88 for the group "none" shows the command got past the security check as far as the
    // group lookup.
    EXPECT_EQ(send(m_card, withLc("80 3A 04 00", field64("none"))).sw, 0x6A88) << "PIN accepted before the reset";
    m_card.reset();
    // After the reset with no select, commands fail with 0x6985 instead of reaching the security
    // check.
    EXPECT_EQ(send(m_card, withLc("80 3A 04 00", field64("none"))).sw, 0x6985) << "application no longer selected";
    selectApplication(m_card);
    // Selecting again shows full counts and no presented PIN, so the same command now stops at
    // 0x6982.
    EXPECT_EQ(tries(kPin), 0x63C3);
    EXPECT_EQ(tries(kPuk), 0x63C5);
    EXPECT_EQ(send(m_card, withLc("80 3A 04 00", field64("none"))).sw, 0x6982);
}

TEST_F(SecretCommands, KeyValuesNeedTheKeyChangePassword) {
    const Bytes key(32, 0x5A);
    // Before the key change password is presented, setting a key value is refused with 0x6982.
    // Afterwards a 31-byte value is refused as the wrong length, and 32 bytes are accepted for
    // each of the four references.
    EXPECT_EQ(send(m_card, withLc("00 24 01 0D", key)).sw, 0x6982);
    ASSERT_EQ(verify(m_card, kKeyChange, testsupport::kKeyChangePassword), 0x9000);
    EXPECT_EQ(send(m_card, withLc("00 24 01 0D", Bytes(31, 0x5A))).sw, 0x6700);
    for (const char* ref : {"0D", "1D", "0F", "15"}) {
        EXPECT_EQ(send(m_card, withLc(std::string("00 24 01 ") + ref, key)).sw, 0x9000) << ref;
    }
}

}  // namespace
