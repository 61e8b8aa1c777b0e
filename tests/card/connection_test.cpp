// SPDX-License-Identifier: GPL-3.0-or-later
// Device queries, the tracking-buffer repair and the error messages, byte for byte against a scripted card.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "lib_result.h"
#include "scripted_card.h"

namespace virel::card::test {
namespace {

// The value the repair tests put in VIREL_ADMIN_CODE; its bytes reappear unchanged as the data of
// the scripted verify command.
constexpr std::string_view AdminCodeHex = "0011223344556677";
// Already ends in a space, so the expected message adds a second one before the count.
constexpr std::string_view WrongSecretText = "Ошибка: Неверный пароль. Осталось попыток: ";

using ConnectionTest = ScriptedCardTest;

// No fixture: the script reaches the library only through the callback, and expectAllSent confirms
// that the select was really sent.
TEST(ConnectTest, CallbackCardThatRefusesTheApplicationIsNoDevice) {
    ScriptedCard card;
    card.expect(SelectApplication, "6A82");
    EXPECT_EQ(ConnectToVirel(ScriptedCard::callback(), 0), code::NoDevice);
    card.expectAllSent();
}

TEST_F(ConnectionTest, SerialNumberIsFourteenUpperCaseDigits) {
    m_card.expect("80 FE 06 00 07", "0A1B2C3D4E5F60 9000");
    // Fourteen digits plus the terminator.
    char serial[15];
    ASSERT_EQ(GetSN(serial), 0u);
    EXPECT_STREQ(serial, "0A1B2C3D4E5F60");
    // A successful read leaves the reader counted as current.
    EXPECT_EQ(CheckCurrentReader(), 0u);
}

TEST_F(ConnectionTest, ShortSerialNumberFails) {
    // Twelve digits instead of fourteen.
    m_card.expect("80 FE 06 00 07", "0A1B2C3D4E5F 9000");
    char serial[15];
    EXPECT_EQ(GetSN(serial), reader_code::GeneralFailure);
    EXPECT_EQ(GetSN(nullptr), code::BadArgument);
}

struct VersionCase {
    const char* name;
    const char* selectAnswer;
    const char* readAnswer;  // null: no READ BINARY
    LibResult result;
    uint32_t version;
};

class CardVersionTest : public ScriptedCardTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(CardVersionTest, ReadsTheVersionFile) {
    const VersionCase& c = GetParam();
    m_card.expect(SelectApplication, "9000");
    m_card.expect("00 A4 00 0C 02 F1 40", c.selectAnswer);
    if (c.readAnswer != nullptr) {
        m_card.expect("00 B0 00 00 00", c.readAnswer);
    }
    // Starts at 99 so the Absent case proves GetCardVer writes 0 rather than leaving the value
    // alone.
    uint32_t version = 99;
    EXPECT_EQ(GetCardVer(&version), c.result);
    if (c.result == 0) {
        EXPECT_EQ(version, c.version);
    }
}

// Present reads 0012, which is 18. Absent is refused at the file select, succeeds with 0 and sends
// no read. Three data bytes, or a refused read, give a communication error.
INSTANTIATE_TEST_SUITE_P(Cases, CardVersionTest,
                         ::testing::Values(VersionCase{"Present", "9000", "0012 9000", 0, 18},
                                           VersionCase{"Absent", "6A82", nullptr, 0, 0},
                                           VersionCase{"WrongSize", "9000", "000012 9000", code::Communication, 0},
                                           VersionCase{"ReadRefused", "9000", "6982", code::Communication, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

struct PukFlagCase {
    const char* name;
    const char* selectAnswer;
    const char* readAnswer;
    uint8_t flag;
};

class PukFlagTest : public ScriptedCardTest, public ::testing::WithParamInterface<PukFlagCase> {};

TEST_P(PukFlagTest, ReportsTheFactoryPuk) {
    const PukFlagCase& c = GetParam();
    m_card.expect(SelectApplication, "9000");
    m_card.expect("00 A4 00 0C 02 F1 41", c.selectAnswer);
    if (c.readAnswer != nullptr) {
        m_card.expect("00 B1 00 00 04 54 02 00 00", c.readAnswer);
    }
    uint8_t flag = 0;
    // Every case succeeds, even when the file select is refused.
    EXPECT_EQ(GetPUKFlag(&flag), 0u);
    EXPECT_EQ(flag, c.flag);
}

// The answer carrying 53 01 00 gives 1. A lone byte 01 gives 0, as does a refused select.
INSTANTIATE_TEST_SUITE_P(Cases, PukFlagTest,
                         ::testing::Values(PukFlagCase{"NoMarkerFile", "6A82", nullptr, 0},
                                           PukFlagCase{"FactoryPuk", "9000", "5301 00 9000", 1},
                                           PukFlagCase{"ChangedPuk", "9000", "01 9000", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConnectionTest, RepairOnVersionFourOnlyReadsTheVersion) {
    m_card.expect(SelectApplication, "9000");
    m_card.expect("00 A4 00 0C 02 F1 40", "9000");
    // Version 4 ends the repair here; no further exchange is scripted.
    m_card.expect("00 B0 00 00 00", "0004 9000");
    EXPECT_EQ(RepareTracBuf(), 0u);
}

class RepairTest : public ScriptedCardTest {
protected:
    // The opening shared by the repair tests: version 3, then selects of 3F00 and F190, the second
    // refused with the same status as the Absent version case.
    void SetUp() override {
        ScriptedCardTest::SetUp();
        m_card.expect(SelectApplication, "9000");
        m_card.expect("00 A4 00 0C 02 F1 40", "9000");
        m_card.expect("00 B0 00 00 00", "0003 9000");
        m_card.expect("00 A4 00 0C 02 3F 00", "9000");
        m_card.expect("00 A4 00 0C 02 F1 90", "6A82");
    }
    void TearDown() override {
        ScriptedCardTest::TearDown();
        // Runs after the base teardown, so no later test inherits the code.
        unsetenv("VIREL_ADMIN_CODE");
    }
};

TEST_F(RepairTest, MissingTrackingBufferIsCreatedAndFilled) {
    setenv("VIREL_ADMIN_CODE", AdminCodeHex.data(), 1);
    m_card.expect("00 20 00 73 08 0011223344556677", "9000");
    m_card.expect("00 E0 00 00 15 6213 8002 0100 820101 8302F190 8606FFFFFF000000", "9000");
    // After F7 come seven bytes and 240 copies of 0x01, 247 in all, which is F7; the identical
    // command is expected twice.
    const Bytes update = bytesOf("00 D7 00 00 F7 5402 0000 53 81 F0") + repeated(0x01, 240);
    m_card.expect(update, bytesOf("9000"));
    m_card.expect(update, bytesOf("9000"));
    EXPECT_EQ(RepareTracBuf(), 0u);
}

class RepairWithoutAdminCodeTest : public RepairTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(RepairWithoutAdminCodeTest, IsRefusedBeforeTheCodeWouldBeSent) {
    // The first parameter removes the variable. The others are four digits long, or sixteen with
    // the non-hex GG.
    if (GetParam()[0] == '\0') {
        unsetenv("VIREL_ADMIN_CODE");
    } else {
        setenv("VIREL_ADMIN_CODE", GetParam(), 1);
    }
    // The script stops after the refused F190 select, so the refusal has to come before any verify
    // command.
    EXPECT_EQ(RepareTracBuf(), code::BadArgument);
}

INSTANTIATE_TEST_SUITE_P(Settings, RepairWithoutAdminCodeTest, ::testing::Values("", "0011", "00112233445566GG"));

TEST_F(ConnectionTest, WrongSecretMessageAddsASpaceAndTheTriesLeft) {
    m_card.expect(SelectApplication, "9000");
    m_card.expect("00 20 00 05 04 31323334", "63C2");
    // Status 63C2 yields 142, and its last digit, 2, is the count at the end of the message.
    ASSERT_EQ(VerifyPIN("1234", 0), 142u);
    const std::string expected = std::string(WrongSecretText) + " 2";
    EXPECT_EQ(errorText(), expected);
    uint32_t size = 0;
    // A null buffer only reports the size: the message, the two characters " 2" and one byte more.
    ASSERT_EQ(GetError(nullptr, &size), 0u);
    EXPECT_EQ(size, WrongSecretText.size() + 3);
}

TEST_F(ConnectionTest, TooSmallErrorBufferRecords106) {
    m_card.expect(SelectApplication, "9000");
    m_card.expect("00 20 00 05 04 31323334", "6982");
    ASSERT_EQ(VerifyPIN("1234", 0), code::AccessDenied);
    EXPECT_EQ(errorText(), "Ошибка: Нет доступа к устройству. Попробуйте перезапустить программу.");
    char small[8];
    uint32_t size = sizeof small;
    // The failing GetError replaces the stored message with that of its own failure.
    EXPECT_EQ(GetError(small, &size), code::OutputTooSmall);
    EXPECT_EQ(errorText(), "Неизвестная ошибка.");
}

TEST(ErrorMessageTest, StatusWordsResolveToTheirMessages) {
    struct Case {
        const char* statusWord;
        LibResult code;
        const char* message;
    };
    const Case cases[] = {
        {"63C0", code::DecryptionRefused,
         "Ошибка: Невозможно расшифровать данные. Возможно неверная парольная фраза/неверная группа/не тот "
         "носитель Вирел."},
        {"6A83", code::KeyDamaged, "Ошибка: Ключ на носителе повреждён. Попробуйте восстановить с дубликата."},
        {"6F00", code::UnexpectedStatus, "Ошибка: Устройство вернуло некорректный статус."},
    };
    for (const Case& c : cases) {
        // A fresh card for each case, connected by hand because this test has no fixture.
        ScriptedCard card;
        card.connect();
        card.expect(SelectApplication, "9000");
        // The same command each time; only the status word changes the code and the message.
        card.expect("80 38 FF 00 00", c.statusWord);
        EXPECT_EQ(GenDSKey(18), c.code);
        EXPECT_EQ(errorText(), c.message);
        card.expectAllSent();
    }
}

}  // namespace
}  // namespace virel::card::test
