// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "card_exchange.h"
#include "test_secrets.h"

using namespace devicesimtest;
using testsupport::defaultCardOptions;

namespace {

// Default options with the version, chip name and link protocol replaced; the defaults give chip
// "VX80NX64" and T=1.
devicesim::CardOptions optionsWith(uint16_t version, std::string chip = "VX80NX64",
                                   devicesim::Protocol protocol = devicesim::Protocol::T1) {
    devicesim::CardOptions options = defaultCardOptions();
    options.version = version;
    options.chip = std::move(chip);
    options.protocol = protocol;
    return options;
}

// With nothing verified, the card gives a 7-byte serial, chip data of tag 80, length 07 and the
// chip name (9 bytes checked), and a fresh 32-byte challenge each time. It answers 6A82 to an AID
// differing in its last byte, 6A86 to P1 09 and 6E00 to CLA 84.
TEST(CardIdentity, AnswersSerialChipAndChallengeWithoutAnySecret) {
    devicesim::VirtualCard card(optionsWith(18, "ST23L80"));
    EXPECT_EQ(send(card, "80 FE 06 00 07").data, hex("56 52 4C 00 00 00 01"));
    const Answer chip = send(card, "80 FE 00 00 00");
    ASSERT_GE(chip.data.size(), 10u);
    EXPECT_EQ(Bytes(chip.data.begin(), chip.data.begin() + 9), concat({hex("80 07"), textBytes("ST23L80")}));
    const Answer first = send(card, "00 84 00 00 20");
    const Answer second = send(card, "00 84 00 00 20");
    EXPECT_EQ(first.data.size(), 32u);
    EXPECT_NE(first.data, second.data);
    EXPECT_EQ(send(card, "00 A4 04 0C 0A 564952454C5F5053434A").sw, 0x6A82);
    EXPECT_EQ(send(card, "80 FE 09 00 00").sw, 0x6A86);
    EXPECT_EQ(send(card, "84 FE 06 00 07").sw, 0x6E00);
}

TEST(CardIdentity, VersionDecidesTheFilesAndCommands) {
    struct Case {
        uint16_t version;
        uint16_t versionSelect;
        uint16_t trackingSelect;
        uint16_t notepadSelect;
        uint16_t policyRead;
        uint16_t listNew;
        uint16_t listOld;
        uint16_t regenerate;
    };
    // Reading the rows: F140 and 90 3A 06 exist from version 3 and 90 3A 05 only at 0. The notepad
    // F210 exists from 4 and tracking F190 only up to 4, the policy read from 6 and the 80 38 FF
    // key change only at 18.
    const Case cases[] = {
        {0, 0x6A82, 0x9000, 0x6A82, 0x6D00, 0x6A86, 0x9000, 0x6A81},
        {3, 0x9000, 0x9000, 0x6A82, 0x6D00, 0x9000, 0x6A86, 0x6A81},
        {4, 0x9000, 0x9000, 0x9000, 0x6D00, 0x9000, 0x6A86, 0x6A81},
        {5, 0x9000, 0x6A82, 0x9000, 0x6D00, 0x9000, 0x6A86, 0x6A81},
        {6, 0x9000, 0x6A82, 0x9000, 0x9000, 0x9000, 0x6A86, 0x6A81},
        {18, 0x9000, 0x6A82, 0x9000, 0x9000, 0x9000, 0x6A86, 0x9000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        devicesim::VirtualCard card(optionsWith(c.version));
        selectApplication(card);
        ASSERT_EQ(verify(card, 0x05, testsupport::kPin), 0x9000);
        ASSERT_EQ(verify(card, 0x07, testsupport::kPuk), 0x9000);
        EXPECT_EQ(send(card, "00 A4 00 0C 02 F1 40").sw, c.versionSelect);
        if (c.versionSelect == 0x9000) {
            // The version file holds the version as two bytes, so version 18 reads 00 12.
            EXPECT_EQ(send(card, "00 B0 00 00 00").data, (Bytes{0, static_cast<uint8_t>(c.version)}));
        }
        EXPECT_EQ(send(card, "00 A4 00 0C 02 F2 10").sw, c.notepadSelect);
        EXPECT_EQ(send(card, "80 32 01 00 00").sw, c.policyRead);
        EXPECT_EQ(send(card, "90 3A 06 00 00").sw, c.listNew);
        EXPECT_EQ(send(card, "90 3A 05 00 00").sw, c.listOld);
        EXPECT_EQ(send(card, "80 38 FF 00 00").sw, c.regenerate);
        EXPECT_EQ(send(card, "00 A4 00 0C 02 3F 00").sw, 0x9000);
        EXPECT_EQ(send(card, "00 A4 00 0C 02 F1 90").sw, c.trackingSelect);
    }
}

// FCP bytes 4 and 5 hold the notepad size, big-endian: 12448 on ST23L80, 65280 otherwise. Notepad
// reads and writes address an offset with tag 54 and carry data under tag 53, and both need the
// PIN.
TEST(CardFiles, NotepadSizeFollowsTheChipAndAccessFollowsThePolicy) {
    for (const auto& [chip, size] : {std::pair{"ST23L80", 12448}, std::pair{"OTHER-CHIP", 65280}}) {
        devicesim::VirtualCard card(optionsWith(18, chip));
        selectApplication(card);
        const Answer fcp = send(card, "00 A4 00 00 02 F2 10");
        ASSERT_GE(fcp.data.size(), 6u);
        EXPECT_EQ(fcp.data[4] << 8 | fcp.data[5], size) << chip;
    }
    devicesim::VirtualCard card(optionsWith(18));
    selectApplication(card);
    ASSERT_EQ(send(card, "00 A4 00 0C 02 F2 10").sw, 0x9000);
    const Bytes write = concat({hex("00 D7 00 00 09 54 02 00 1E 53 03"), hex("AA BB CC")});
    EXPECT_EQ(send(card, write).sw, 0x6982);
    EXPECT_EQ(send(card, "00 B1 00 00 04 54 02 00 1E").sw, 0x6982);
    ASSERT_EQ(verify(card, 0x05, testsupport::kPin), 0x9000);
    EXPECT_EQ(send(card, write).sw, 0x9000);
    EXPECT_EQ(send(card, "00 B1 00 00 04 54 02 00 1E 03").data, hex("AA BB CC"));
    // Offset 0xFF00 equals the 65280-byte size, so nothing is left to read and the card answers
    // 6B00.
    EXPECT_EQ(send(card, "00 B1 00 00 04 54 02 FF 00").sw, 0x6B00);
    // From offset 0xFEFF only one byte remains before 0xFF00.
    EXPECT_EQ(send(card, "00 B1 00 00 04 54 02 FE FF").data.size(), 1u) << "the rest of the file";

    // Policy 11: only the notepad password opens it; switching needs the PUK.
    EXPECT_EQ(send(card, "80 32 02 00 00").sw, 0x6982);
    ASSERT_EQ(verify(card, 0x07, testsupport::kPuk), 0x9000);
    EXPECT_EQ(send(card, "80 32 02 00 00").sw, 0x9000);
    EXPECT_EQ(send(card, "80 32 01 00 00").data, hex("11"));
    EXPECT_EQ(send(card, "00 B1 00 00 04 54 02 00 1E").sw, 0x6982);
    EXPECT_EQ(send(card, "80 38 02 00 00").sw, 0x6982);
    ASSERT_EQ(verify(card, 0x11, testsupport::kNotePassword), 0x9000);
    EXPECT_EQ(send(card, "00 B1 00 00 04 54 02 00 1E 03").data, hex("AA BB CC"));
    EXPECT_EQ(send(card, "80 38 02 00 00").sw, 0x9000);
    EXPECT_EQ(send(card, "00 B1 00 00 04 54 02 00 1E 03").data, hex("00 00 00")) << "cleared";
}

// A version 3 card has no notepad. Creating it is refused until the admin code is verified with
// reference 0x73 from the root. After that it is created once, a second create gets 6A89, and its
// FCP reads back as the create data without the command header.
TEST(CardFiles, OldDeviceGetsItsNotepadAndVersionThroughTheAccessCode) {
    devicesim::VirtualCard card(optionsWith(3, "ST23L80"));
    const Bytes createNotepad = hex("00 E0 00 00 15 62 13 80 02 30 A0 82 01 01 83 02 F2 10 86 06 00 FF FF 05 05 05");
    selectApplication(card);
    EXPECT_EQ(send(card, createNotepad).sw, 0x6982);
    ASSERT_EQ(send(card, "00 A4 00 0C 02 3F 00").sw, 0x9000);
    ASSERT_EQ(send(card, concat({hex("00 20 00 73 08"), hex(testsupport::kAdminCodeHex)})).sw, 0x9000);
    selectApplication(card);
    EXPECT_EQ(send(card, createNotepad).sw, 0x9000);
    EXPECT_EQ(send(card, createNotepad).sw, 0x6A89);
    ASSERT_EQ(send(card, "00 A4 00 0C 02 F1 40").sw, 0x9000);
    // The version file is writable in this state: writing 00 04 reads back as 00 04.
    EXPECT_EQ(send(card, "00 D7 00 00 08 54 02 00 00 53 02 00 04").sw, 0x9000);
    EXPECT_EQ(send(card, "00 B0 00 00 00").data, hex("00 04"));
    const Answer fcp = send(card, "00 A4 00 00 02 F2 10");
    EXPECT_EQ(fcp.data, hex("62 13 80 02 30 A0 82 01 01 83 02 F2 10 86 06 00 FF FF 05 05 05"));

    // The tracking buffer takes writes without any secret.
    ASSERT_EQ(send(card, "00 A4 00 0C 02 3F 00").sw, 0x9000);
    ASSERT_EQ(send(card, "00 A4 00 0C 02 F1 90").sw, 0x9000);
    EXPECT_EQ(send(card, concat({hex("00 D7 00 00 56 54 02 00 00 53 50"), Bytes(80, 0x01)})).sw, 0x9000);
}

// File F141 reads 00 at first; writing 01 to it needs the PUK.
TEST(CardFiles, PukMarkerIsWrittenOnlyUnderThePuk) {
    devicesim::VirtualCard card(optionsWith(18));
    selectApplication(card);
    ASSERT_EQ(send(card, "00 A4 00 0C 02 F1 41").sw, 0x9000);
    EXPECT_EQ(send(card, "00 B1 00 00 04 54 02 00 00").data, hex("00")) << "factory PUK";
    EXPECT_EQ(send(card, "00 D7 00 00 07 54 02 00 00 53 01 01").sw, 0x6982);
    ASSERT_EQ(verify(card, 0x07, testsupport::kPuk), 0x9000);
    EXPECT_EQ(send(card, "00 D7 00 00 07 54 02 00 00 53 01 01").sw, 0x9000);
    EXPECT_EQ(send(card, "00 B1 00 00 04 54 02 00 00").data, hex("01"));
}

// On T=0 the ATR is 3B 0A followed by ten bytes. Le 00 on the serial gets 6C07, asking for Le 07.
// A 256-byte notepad read is announced as 6100 and fetched with GET RESPONSE: 0x58 = 88 leaves
// 0xA8 = 168, and taking those gives 9000.
TEST(CardLink, T0AsksForGetResponseAndForTheRightLe) {
    devicesim::VirtualCard card(optionsWith(18, "VX80NX64", devicesim::Protocol::T0));
    EXPECT_EQ(card.atr(), concat({hex("3B 0A"), textBytes("VIREL_PSCH")}));
    EXPECT_EQ(send(card, "80 FE 06 00 00").sw, 0x6C07);
    EXPECT_EQ(send(card, "80 FE 06 00 07").data, hex("56 52 4C 00 00 00 01"));
    selectApplication(card);
    ASSERT_EQ(verify(card, 0x05, testsupport::kPin), 0x9000);
    ASSERT_EQ(send(card, "00 A4 00 0C 02 F2 10").sw, 0x9000);
    EXPECT_EQ(send(card, "00 B1 00 00 04 54 02 00 00").sw, 0x6100) << "256 bytes waiting";
    EXPECT_EQ(send(card, "00 C0 00 00 58").sw, 0x61A8) << "88 taken, 168 left";
    EXPECT_EQ(send(card, "00 C0 00 00 A8").sw, 0x9000);
    EXPECT_EQ(send(card, "00 C0 00 00 01").sw, 0x6985) << "nothing left";

    // A wrong Le does not run the command twice: the resend gets the same portion.
    ASSERT_EQ(verify(card, 0x07, testsupport::kPuk), 0x9000);
    const Answer wrongLe = send(card, "90 34 01 00 00");
    ASSERT_EQ(wrongLe.sw >> 8, 0x6C);
    // The resend uses the length from SW2 of 6Cxx as Le and must get exactly that many bytes.
    const Answer portion = send(card, Bytes{0x90, 0x34, 0x01, 0x00, static_cast<uint8_t>(wrongLe.sw & 0xFF)});
    EXPECT_EQ(portion.sw, 0x9000);
    EXPECT_EQ(portion.data.size(), wrongLe.sw & 0xFFu);
}

// On T=1 replies come with the command. Le 00 returns all 7 serial bytes, while Le 03 still gets
// 6C07. Lc 0B with only ten data bytes, a bare two-byte APDU and GET RESPONSE are refused.
TEST(CardLink, T1AnswersDirectlyAndMalformedApdusAreRefused) {
    devicesim::VirtualCard card(optionsWith(18));
    const Bytes atr = card.atr();
    ASSERT_EQ(atr.size(), 17u);
    uint8_t check = 0;
    // XOR of every ATR byte after the first, TCK included, must be zero.
    for (size_t i = 1; i < atr.size(); ++i) {
        check ^= atr[i];
    }
    EXPECT_EQ(check, 0) << "TCK";
    EXPECT_EQ(send(card, "80 FE 06 00 00").data.size(), 7u);
    EXPECT_EQ(send(card, "80 FE 06 00 03").sw, 0x6C07);
    EXPECT_EQ(send(card, "00 A4 04 0C 0B 564952454C5F50534348").sw, 0x6700) << "Lc beyond the data";
    EXPECT_EQ(send(card, "00 C0 00 00 10").sw, 0x6D00) << "no GET RESPONSE on T=1";
    EXPECT_EQ(send(card, "00 A4").sw, 0x6700);
}

}  // namespace
