// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "card_exchange.h"
#include "test_secrets.h"

using namespace devicesimtest;
using testsupport::defaultCardOptions;

namespace {

// Both cards, built from defaultCardOptions 1 and 2, are selected and PIN-verified (reference 5).
// Each then gets group "team" with phrase "group phrase", so Gr mode can select it; an ASSERT
// failing in SetUp ends the test.
class CipherCommands : public ::testing::Test {
protected:
    void SetUp() override {
        for (devicesim::VirtualCard* card : {&m_card, &m_other}) {
            selectApplication(*card);
            ASSERT_EQ(verify(*card, 0x05, testsupport::kPin), 0x9000);
            ASSERT_EQ(send(*card, withLc("80 3A 01 00", concat({field64("team"), field64("group phrase")}))).sw,
                      0x9000);
        }
    }

    devicesim::VirtualCard m_card{defaultCardOptions(1)};
    devicesim::VirtualCard m_other{defaultCardOptions(2)};
};

const Mode kModes[] = {Mode::Ds, Mode::Tt, Mode::Gr};

// Byte i is (i * 7 + 3) mod 256, so 0→3, 1→10 and 37→6. The text is deterministic, and not
// constant, so cipher output can be told from it.
Bytes plainText(size_t size) {
    Bytes plain(size);
    for (size_t i = 0; i < size; ++i) {
        plain[i] = static_cast<uint8_t>(i * 7 + 3);
    }
    return plain;
}

// Sizes 1, 232 and 500 cover a single byte, exactly one full piece and three pieces. A phrase
// differing only in case, or a second card with its own keys, gets 0x63C0 in every mode.
TEST_F(CipherCommands, MessagesRoundTripInEveryModeAndOnlyWithTheRightPassPhraseAndKey) {
    for (Mode mode : kModes) {
        SCOPED_TRACE(static_cast<int>(mode));
        for (size_t size : {size_t{1}, size_t{232}, size_t{500}}) {
            const Bytes plain = plainText(size);
            const Answer sealed = encryptMessage(m_card, mode, "phrase", plain, "team");
            ASSERT_EQ(sealed.sw, 0x9000);
            ASSERT_EQ(sealed.data.size(), 36 + size);
            // One byte equals its cipher byte in one session of 256: only a longer text shows it was encrypted.
            if (size > 1) {
                EXPECT_NE(Bytes(sealed.data.begin() + 36, sealed.data.end()), plain);
            }
            EXPECT_EQ(decryptMessage(m_card, mode, "phrase", sealed.data, "team").data, plain);
            EXPECT_EQ(decryptMessage(m_card, mode, "phrasE", sealed.data, "team").sw, 0x63C0);
            EXPECT_EQ(decryptMessage(m_other, mode, "phrase", sealed.data, "team").sw, 0x63C0)
                << "another device has other keys";
        }
    }
    const Answer sealed = encryptMessage(m_card, Mode::Ds, "phrase", plainText(10));
    // Each INIT hands out a new header, so two encryptions of the same text differ.
    EXPECT_NE(sealed.data, encryptMessage(m_card, Mode::Ds, "phrase", plainText(10)).data) << "fresh session header";
    const Answer grSealed = encryptMessage(m_card, Mode::Gr, "", plainText(10), "team");
    // A message sealed in Gr mode is refused when opened in Ds mode.
    EXPECT_EQ(decryptMessage(m_card, Mode::Ds, "", grSealed.data).sw, 0x63C0);
}

// P2 values 0x11 to 0x13 ask INIT to return the session key after the header. Decrypt INIT with
// the same header and phrase must give back that key, and a phrase differing in case gets 0x63C0.
TEST_F(CipherCommands, SessionKeyIsHandedOutAlikeForEncryptionAndDecryption) {
    for (const char* mode : {"11", "12", "13"}) {
        SCOPED_TRACE(mode);
        // '1' - '0' is 1, so "11"→Ds, "12"→Tt, "13"→Gr.
        const Mode plainMode = static_cast<Mode>(mode[1] - '0');
        ASSERT_EQ(encryptMessage(m_card, plainMode, "x", {}, "team").sw, 0x9000) << "sets up the environment";
        const Answer init = send(m_card, withLc(std::string("80 36 01 ") + mode, textBytes("pass")));
        ASSERT_EQ(init.sw, 0x9000);
        // 68 = 36-byte header + 32-byte key, split that way on the next two lines.
        ASSERT_EQ(init.data.size(), 68u);
        const Bytes header(init.data.begin(), init.data.begin() + 36);
        const Bytes key(init.data.begin() + 36, init.data.end());
        const Answer again = send(m_card, withLc(std::string("80 36 02 ") + mode, concat({textBytes("pass"), header})));
        ASSERT_EQ(again.sw, 0x9000);
        EXPECT_EQ(again.data, key);
        EXPECT_EQ(send(m_card, withLc(std::string("80 36 02 ") + mode, concat({textBytes("Pass"), header}))).sw,
                  0x63C0);
    }
}

TEST_F(CipherCommands, RefusesOutOfOrderOrUnauthorisedUse) {
    struct Case {
        const char* what;
        Bytes apdu;
        uint16_t sw;
    };
    // An empty Tt encryption leaves an encrypt session in Tt mode, which the table's rows run
    // against.
    ASSERT_EQ(encryptMessage(m_card, Mode::Tt, "", {}).sw, 0x9000);
    // "decrypt without a header" sends 35 bytes, one short of the 36-byte header; the long phrase
    // is 220 bytes.
    const Case cases[] = {
        {"decipher in an encrypt session", hex("00 2A 80 86 02 02 01"), 0x6985},
        {"INIT for another mode than the environment", hex("80 36 01 01 00"), 0x6985},
        {"unknown mode", hex("80 36 01 04 00"), 0x6A86},
        {"pass phrase too long", withLc("80 36 01 02", Bytes(220, 'a')), 0x6700},
        {"decrypt without a header", withLc("80 36 02 02", Bytes(35, 0)), 0x6700},
        {"unknown key reference", hex("00 22 C1 B8 06 83 01 0C 8C 01 03"), 0x6A88},
        {"SELECT GROUP of an unknown group", withLc("80 3A 04 00", field64("nobody")), 0x6A88},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(send(m_card, c.apdu).sw, c.sw) << c.what;
    }
    // Decipher after an encrypt session and the other way round are refused.
    ASSERT_EQ(send(m_card, "80 36 01 02 00").sw, 0x9000);
    EXPECT_EQ(send(m_card, "00 2A 80 86 02 02 AA").sw, 0x6985);
    EXPECT_EQ(send(m_card, "00 2A 86 80 01 AA").sw, 0x9000);
    EXPECT_EQ(send(m_card, "00 2A 86 80 01 AA").sw, 0x6985) << "CLA 00 closed the chain";

    // After reset the PIN is no longer verified, so INIT is refused even with the environment set
    // again.
    m_card.reset();
    selectApplication(m_card);
    ASSERT_EQ(send(m_card, "00 22 C1 B8 06 83 01 0D 8C 01 03").sw, 0x9000);
    EXPECT_EQ(send(m_card, "80 36 01 02 00").sw, 0x6982) << "no PIN after the reset";
}

// Encrypts 700 bytes in pieces of 232, 232, 232 and 4, then decrypts in 100-byte pieces. Getting
// the plain text back shows the cipher state carries across commands whatever the cut.
TEST_F(CipherCommands, ChainCarriesAcrossCommandsLikeOneRun) {
    const Bytes plain = plainText(700);
    const Answer sealed = encryptMessage(m_card, Mode::Ds, "p", plain);
    ASSERT_EQ(sealed.sw, 0x9000);
    // Deciphering in other piece sizes gives the same plain text: the chain is one stream.
    ASSERT_EQ(encryptMessage(m_card, Mode::Ds, "p", {}).sw, 0x9000);
    ASSERT_EQ(send(m_card, withLc("80 36 02 01",
                                  concat({textBytes("p"), Bytes(sealed.data.begin(), sealed.data.begin() + 36)})))
                  .sw,
              0x9000);
    Bytes recovered;
    // The loop starts at 36, past the header; 736 bytes give seven pieces of 100, and the last
    // one, ending at 736, gets CLA 00.
    for (size_t at = 36; at < sealed.data.size(); at += 100) {
        const size_t n = std::min<size_t>(100, sealed.data.size() - at);
        const uint8_t cla = at + n == sealed.data.size() ? 0x00 : 0x10;
        const Answer piece = send(m_card, concat({Bytes{cla, 0x2A, 0x80, 0x86, static_cast<uint8_t>(n + 1), 0x02},
                                                  Bytes(sealed.data.begin() + at, sealed.data.begin() + at + n)}));
        ASSERT_EQ(piece.sw, 0x9000);
        recovered.insert(recovered.end(), piece.data.begin(), piece.data.end());
    }
    EXPECT_EQ(recovered, plain);
}

// Under the PUK, 80 38 FF replaces the Ds key, so an older Ds message gets 0x63C0. Writing one
// 32-byte key to reference 0x0D (Tt in kKeyRefs) on both cards, under the key change password,
// lets one card read the other's Tt messages.
TEST_F(CipherCommands, RegeneratedDsKeyLosesOldDataAndSharedKeysMakeTtCommon) {
    const Answer sealed = encryptMessage(m_card, Mode::Ds, "p", plainText(20));
    ASSERT_EQ(verify(m_card, 0x07, testsupport::kPuk), 0x9000);
    ASSERT_EQ(send(m_card, "80 38 FF 00 00").sw, 0x9000);
    EXPECT_EQ(decryptMessage(m_card, Mode::Ds, "p", sealed.data).sw, 0x63C0);

    const Bytes blobKey(32, 0x42);
    for (devicesim::VirtualCard* card : {&m_card, &m_other}) {
        ASSERT_EQ(verify(*card, 0x03, testsupport::kKeyChangePassword), 0x9000);
        ASSERT_EQ(send(*card, withLc("00 24 01 0D", blobKey)).sw, 0x9000);
    }
    const Answer tt = encryptMessage(m_card, Mode::Tt, "agreed", plainText(40));
    EXPECT_EQ(decryptMessage(m_other, Mode::Tt, "agreed", tt.data).data, plainText(40));
}

}  // namespace
