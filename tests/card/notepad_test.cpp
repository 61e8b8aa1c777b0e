// SPDX-License-Identifier: GPL-3.0-or-later
// Notepad file access and the version-dependent maintenance commands against a scripted card.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "card_session.h"
#include "lib_result.h"
#include "scripted_card.h"

namespace virel::card::test {
namespace {

// Expected read command: a 4-byte data field holding tag 54 of length 2 and the offset high byte
// first, so offset 356 ends in 01 64.
Bytes readCommand(uint16_t offset) {
    return bytesOf("00B1000004 5402") + Bytes{static_cast<uint8_t>(offset >> 8), static_cast<uint8_t>(offset)};
}

// Expected update command: the data field is 54 02, the offset, then 53 and the data's length,
// which from 128 bytes on is preceded by 81 as in BER-TLV long form.
Bytes updateCommand(uint16_t offset, const Bytes& data) {
    Bytes command = bytesOf("00D70000");
    const bool longForm = data.size() >= 128;
    // Lc counts the six fixed bytes plus the 81 when present: 6 data bytes give 12, and 247 give
    // 254.
    command.push_back(static_cast<uint8_t>(data.size() + (longForm ? 7 : 6)));
    command = command + bytesOf("5402") + Bytes{static_cast<uint8_t>(offset >> 8), static_cast<uint8_t>(offset), 0x53};
    if (longForm) {
        command.push_back(0x81);
    }
    command.push_back(static_cast<uint8_t>(data.size()));
    return command + data;
}

class NotepadTest : public ScriptedCardTest {
protected:
    // Each notepad call shown first selects the application and then file F210 with P2 0C.
    void expectNotepadSelected() {
        m_card.expect(SelectApplication, "9000");
        m_card.expect("00A4000C02 F210", "9000");
    }
};

// 600 bytes from offset 0 arrive as 256, 256 and 88, each read starting where the previous answer
// ended.
TEST_F(NotepadTest, ReadGoesInPiecesOfAtMost256Bytes) {
    expectNotepadSelected();
    m_card.expect(readCommand(0), ok(repeated(1, 256)));
    m_card.expect(readCommand(256), ok(repeated(2, 256)));
    m_card.expect(readCommand(512), ok(repeated(3, 88)));
    Bytes note(600);
    uint32_t size = 600;
    ASSERT_EQ(ReadNote(note.data(), &size, 0), 0u);
    EXPECT_EQ(size, 600u);
    EXPECT_EQ(note, repeated(1, 256) + repeated(2, 256) + repeated(3, 88));
}

// A 6B00 answer after 256 bytes read from offset 100 ends the reading with success, and size
// reports the 256 actually read rather than the 600 asked for.
TEST_F(NotepadTest, ReadEndsEarlyAtTheEndOfTheFile) {
    expectNotepadSelected();
    m_card.expect(readCommand(100), ok(repeated(1, 256)));
    m_card.expect(readCommand(356), bytesOf("6B00"));
    Bytes note(600);
    uint32_t size = 600;
    ASSERT_EQ(ReadNote(note.data(), &size, 100), 0u);
    EXPECT_EQ(size, 256u);
}

// An answer wrapped as 53 81 C8, tag 53 with the long-form length 200, yields just its 200 content
// bytes.
TEST_F(NotepadTest, ReadUnwrapsDataObject53) {
    expectNotepadSelected();
    m_card.expect(readCommand(0), ok(bytesOf("5381C8") + repeated(7, 200)));
    Bytes note(200);
    uint32_t size = 200;
    ASSERT_EQ(ReadNote(note.data(), &size, 0), 0u);
    EXPECT_EQ(note, repeated(7, 200));
}

TEST_F(NotepadTest, ReadFailureIsRecorded) {
    expectNotepadSelected();
    m_card.expect(readCommand(0), bytesOf("6982"));
    Bytes note(10);
    uint32_t size = 10;
    EXPECT_EQ(ReadNote(note.data(), &size, 0), code::AccessDenied);
}

// Zero size, a null buffer, an offset of 0x10000 or more, zero-length data, and a write running
// past 0xFFFF (as 2 bytes at 0xFFFF would) all give BadArgument with no command scripted.
TEST_F(NotepadTest, ReadAndWriteRefuseBadArguments) {
    uint8_t byte = 0;
    uint32_t size = 0;
    EXPECT_EQ(ReadNote(&byte, &size, 0), code::BadArgument);
    size = 1;
    EXPECT_EQ(ReadNote(nullptr, &size, 0), code::BadArgument);
    EXPECT_EQ(ReadNote(&byte, &size, 0x10000), code::BadArgument);
    EXPECT_EQ(WriteNote(&byte, 1, 0x10000, 0), code::BadArgument);
    EXPECT_EQ(WriteNote(nullptr, 1, 0, 0), code::BadArgument);
    EXPECT_EQ(WriteNote(&byte, 0, 0, 0), code::BadArgument);
    EXPECT_EQ(WriteNote(&byte, 2, 0xFFFF, 0), code::BadArgument);
}

// 500 bytes written at offset 30 go out as 247, 247 and 6 bytes at offsets 30, 277 and 524.
TEST_F(NotepadTest, WriteGoesInPiecesOf247Bytes) {
    const Bytes data = repeated(1, 247) + repeated(2, 247) + repeated(3, 6);
    expectNotepadSelected();
    m_card.expect(updateCommand(30, repeated(1, 247)), ok());
    m_card.expect(updateCommand(277, repeated(2, 247)), ok());
    m_card.expect(updateCommand(524, repeated(3, 6)), ok());
    EXPECT_EQ(WriteNote(data.data(), 500, 30, 0), 0u);
}

// The first 247-byte piece gets 6A84, which maps to UnexpectedStatus, and no second piece is
// scripted.
TEST_F(NotepadTest, WriteStopsAtTheFirstFailingPiece) {
    const Bytes data = repeated(1, 300);
    expectNotepadSelected();
    m_card.expect(updateCommand(0, repeated(1, 247)), bytesOf("6A84"));
    EXPECT_EQ(WriteNote(data.data(), 300, 0, 0), code::UnexpectedStatus);
}

// Device 1 goes to the session's second reader; with that reader reset, the same call fails with
// Communication.
TEST_F(NotepadTest, WriteToTheSecondDeviceUsesTheSecondReader) {
    cardSession().secondReader = createReader();
    expectNotepadSelected();
    m_card.expect(updateCommand(0, Bytes{9}), ok());
    const uint8_t byte = 9;
    EXPECT_EQ(WriteNote(&byte, 1, 0, 1), 0u);
    cardSession().secondReader.reset();
    EXPECT_EQ(WriteNote(&byte, 1, 0, 1), code::Communication);  // no second device connected
}

// Version 4 clears by writing 30 zero bytes at offset 0, and version 5 by command 80 38 02 00 00.
TEST_F(NotepadTest, ClearZeroesTheHeaderOnOldDevicesAndClearsOnNewer) {
    expectNotepadSelected();
    m_card.expect(updateCommand(0, repeated(0, 30)), ok());
    EXPECT_EQ(ClearNote(4), 0u);
    expectNotepadSelected();
    m_card.expect("80 38 02 00 00", "9000");
    EXPECT_EQ(ClearNote(5), 0u);
}

// CleanCard sends 80 38 00 00 00 for both versions; only version 4 then also zeroes the notepad's
// 30-byte header.
TEST_F(NotepadTest, WipeAlsoClearsTheNotepadUpToVersionFour) {
    m_card.expect(SelectApplication, "9000");
    m_card.expect("80 38 00 00 00", "9000");
    expectNotepadSelected();
    m_card.expect(updateCommand(0, repeated(0, 30)), ok());
    EXPECT_EQ(CleanCard(4), 0u);
    m_card.expect(SelectApplication, "9000");
    m_card.expect("80 38 00 00 00", "9000");
    EXPECT_EQ(CleanCard(5), 0u);
}

// fcp is the answer to the select of F210 with P2 00, which returns control parameters; size and
// policy are checked only when result is 0.
struct NoteInfoCase {
    const char* name;
    uint32_t version;
    const char* fcp;
    const char* policyAnswer;  // null: not asked
    LibResult result;
    uint32_t size;
    uint32_t policy;
};

class NoteInfoTest : public ScriptedCardTest, public ::testing::WithParamInterface<NoteInfoCase> {};

// Size comes from the two bytes after 80 02 in that answer, high byte first, so 30A0 gives 0x30A0,
// and a single byte there fails. Version 5 asks no policy and reports 1. Versions 6 and 18 ask
// with 80 32 01 00 00: 05 gives 1, 11 gives 2, and any other or longer answer fails.
TEST_P(NoteInfoTest, ReportsSizeAndPolicy) {
    const NoteInfoCase& c = GetParam();
    m_card.expect(SelectApplication, "9000");
    m_card.expect("00A4000002 F210", c.fcp);
    if (c.policyAnswer != nullptr) {
        m_card.expect("80 32 01 00 00", c.policyAnswer);
    }
    // The 7 seeded here shows whether a failure was recorded: NoDeviceOrWrongSize leaves it in
    // place.
    cardSession().lastError = 7;
    uint32_t size = 0;
    uint32_t policy = 0;
    EXPECT_EQ(GetNoteInf(&size, &policy, c.version, 0), c.result);
    if (c.result == 0) {
        EXPECT_EQ(size, c.size);
        EXPECT_EQ(policy, c.policy);
    }
    if (c.result == code::NoDeviceOrWrongSize) {
        EXPECT_EQ(cardSession().lastError, 7) << "101 here is returned without recording";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NoteInfoTest,
    ::testing::Values(
        NoteInfoCase{"NoPolicyOnVersionFive", 5, "6213 8002 FF00 9000", nullptr, 0, 0xFF00, 1},
        NoteInfoCase{"PinPolicy", 6, "6213 8002 30A0 9000", "05 9000", 0, 0x30A0, 1},
        NoteInfoCase{"PasswordPolicy", 18, "6213 8002 30A0 9000", "11 9000", 0, 0x30A0, 2},
        NoteInfoCase{"UnknownPolicy", 18, "6213 8002 30A0 9000", "07 9000", code::NoDeviceOrWrongSize, 0, 0},
        NoteInfoCase{"LongPolicy", 18, "6213 8002 30A0 9000", "0505 9000", code::NoDeviceOrWrongSize, 0, 0},
        NoteInfoCase{"ShortFcp", 5, "6213 8002 FF 9000", nullptr, code::NoDeviceOrWrongSize, 0, 0},
        NoteInfoCase{"NoNotepad", 5, "6A82", nullptr, code::UnexpectedStatus, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// ChangeNotePolicy refuses version 5 and accepts 6, and GenDSKey refuses 17 and accepts 18; only
// GenDSKey's refusal is recorded in lastError.
TEST_F(NotepadTest, PolicySwitchAndKeyRegenerationNeedTheirVersions) {
    cardSession().lastError = 7;
    EXPECT_EQ(ChangeNotePolicy(5), code::UnsupportedVersion);
    EXPECT_EQ(cardSession().lastError, 7);
    EXPECT_EQ(GenDSKey(17), code::UnsupportedVersion);
    EXPECT_EQ(cardSession().lastError, static_cast<int32_t>(code::UnsupportedVersion));
    m_card.expect(SelectApplication, "9000");
    m_card.expect("80 32 02 00 00", "9000");
    EXPECT_EQ(ChangeNotePolicy(6), 0u);
    m_card.expect(SelectApplication, "9000");
    m_card.expect("80 38 FF 00 00", "9000");
    EXPECT_EQ(GenDSKey(18), 0u);
}

struct ChipCase {
    const char* name;
    const char* identification;
    const char* fileSize;
};

class CreateNoteTest : public ScriptedCardTest, public ::testing::WithParamInterface<ChipCase> {
protected:
    // The admin code is removed after each case so that it cannot reach later cases, such as the
    // one expecting its absence.
    void TearDown() override {
        ScriptedCardTest::TearDown();
        unsetenv("VIREL_ADMIN_CODE");
    }
};

// CreateNote identifies the chip, selects 3F00, and verifies the admin code from the environment
// with reference 73. It then selects the application, creates F210 with a chip-dependent size,
// selects F140 and writes 00 04 at offset 0.
TEST_P(CreateNoteTest, FileSizeFollowsTheChip) {
    setenv("VIREL_ADMIN_CODE", "A1B2C3D4E5F60718", 1);
    m_card.expect("80 FE 00 00 00", GetParam().identification);
    m_card.expect("00A4000C02 3F00", "9000");
    m_card.expect("0020007308 A1B2C3D4E5F60718", "9000");
    m_card.expect(SelectApplication, "9000");
    m_card.expect(
        bytesOf("00E0000015 6213 8002") + bytesOf(GetParam().fileSize) + bytesOf("820101 8302F210 8606 00FFFF050505"),
        bytesOf("9000"));
    m_card.expect("00A4000C02 F140", "9000");
    m_card.expect("00D7000008 5402 0000 5302 0004", "9000");
    EXPECT_EQ(CreateNote(), 0u);
}

// Only the first identification gets size 30A0; the other chip and the answer one byte shorter
// both get FF00.
INSTANTIATE_TEST_SUITE_P(Chips, CreateNoteTest,
                         ::testing::Values(ChipCase{"SmallChip", "8007 53543233 4C3830 01 9000", "30A0"},
                                           ChipCase{"OtherChip", "8008 56583830 4E5836 34 9000", "FF00"},
                                           ChipCase{"ShortIdentification", "8007 53543233 4C3830 9000", "FF00"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Without the environment variable the call returns BadArgument with nothing scripted.
TEST_F(NotepadTest, CreateNoteWithoutAdminCodeSendsNothing) {
    unsetenv("VIREL_ADMIN_CODE");
    EXPECT_EQ(CreateNote(), code::BadArgument);
}

}  // namespace
}  // namespace virel::card::test
