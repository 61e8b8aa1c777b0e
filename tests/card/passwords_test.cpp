// SPDX-License-Identifier: GPL-3.0-or-later
// Presenting, changing and unblocking secrets: the exact commands and the result of each answer.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "lib_result.h"
#include "scripted_card.h"

namespace virel::card::test {
namespace {

using Script = std::vector<std::pair<Bytes, Bytes>>;

// A call, the command and answer pairs the scripted card must see in that order, and the result
// the call must return.
struct PasswordCase {
    std::string name;
    std::function<LibResult()> call;
    Script script;
    LibResult result;
};

// Turns each pair of spaced hex texts into bytes with bytesOf.
Script script(std::initializer_list<std::pair<std::string_view, std::string_view>> steps) {
    Script result;
    for (const auto& [command, response] : steps) {
        result.emplace_back(bytesOf(command), bytesOf(response));
    }
    return result;
}

// The calls given this 256-character secret reject it with BadArgument, with nothing scripted.
const std::string LongSecret(256, 'a');
// The old-device write fills 80 bytes with 01 under tag 53, length 50, at offset 0; Lc 56 is those
// 80 bytes plus the 6 fixed ones.
const Bytes OldDeviceTouch = bytesOf("00 D7 00 00 56 5402 0000 53 50") + repeated(0x01, 80);

// Answers map as follows: 9000 gives 0, 63Cx gives 140 plus x (63C2 gives 142, 63C9 gives 149),
// 6983 gives SecretBlocked, 6700 gives WrongSecretLength, and an empty answer gives Communication.
// VERIFY uses reference 05 for the PIN, 07 for the PUK, 09 for the erase secret and 11 for the
// notepad secret. A null PIN sends VERIFY with no data, which reads the counter.
std::vector<PasswordCase> passwordCases() {
    // VerifyPIN with 1 first selects 3F00 and F190 and writes the 80-byte block, failing with
    // UnexpectedStatus when F190 is missing. Unblocking verifies the PUK, then resets the counter
    // with 2C 03 and the secret's reference. A new secret is then set with 24 01; an empty one
    // fails only after the reset. ChangePUK then writes 01 into F141, where a missing file still
    // counts as success but 6982 gives AccessDenied.
    const std::string_view select = SelectApplication;
    return {
        {"VerifyPin", [] { return VerifyPIN("1234", 0); }, script({{select, "9000"}, {"0020000504 31323334", "9000"}}),
         0},
        {"VerifyPinWrongTwoLeft", [] { return VerifyPIN("1234", 0); },
         script({{select, "9000"}, {"0020000504 31323334", "63C2"}}), 142},
        {"VerifyPinBlocked", [] { return VerifyPIN("1234", 0); },
         script({{select, "9000"}, {"0020000504 31323334", "6983"}}), code::SecretBlocked},
        {"VerifyPinWrongLength", [] { return VerifyPIN("12", 0); },
         script({{select, "9000"}, {"0020000502 3132", "6700"}}), code::WrongSecretLength},
        {"VerifyPinCounterOnly", [] { return VerifyPIN(nullptr, 1); },
         script({{select, "9000"}, {"0020000500", "63C3"}}), 143},
        {"VerifyPinOldDevice", [] { return VerifyPIN("1234", 1); },
         Script{{bytesOf("00A4000C02 3F00"), bytesOf("9000")},
                {bytesOf("00A4000C02 F190"), bytesOf("9000")},
                {OldDeviceTouch, bytesOf("9000")},
                {bytesOf(select), bytesOf("9000")},
                {bytesOf("0020000504 31323334"), bytesOf("9000")}},
         0},
        {"VerifyPinOldDeviceWithoutTrackingBuffer", [] { return VerifyPIN("1234", 1); },
         script({{"00A4000C02 3F00", "9000"}, {"00A4000C02 F190", "6A82"}}), code::UnexpectedStatus},
        {"VerifyPinCommunicationFailure", [] { return VerifyPIN("1234", 0); },
         script({{select, "9000"}, {"0020000504 31323334", ""}}), code::Communication},
        {"VerifyPinTooLong", [] { return VerifyPIN(LongSecret.c_str(), 0); }, {}, code::BadArgument},
        {"VerifyNotePas", [] { return VerifyNotePas("7777", 0); },
         script({{select, "9000"}, {"0020001104 37373737", "9000"}}), 0},
        {"VerifyPuk", [] { return VerifyPUK("12345678"); },
         script({{select, "9000"}, {"0020000708 3132333435363738", "63C9"}}), 149},
        {"VerifyPukNull", [] { return VerifyPUK(nullptr); }, {}, code::BadArgument},
        {"VerifyErasePas", [] { return VerifyErasePas("5555"); },
         script({{select, "9000"}, {"0020000904 35353535", "9000"}}), 0},
        {"VerifyErasePasTooLong", [] { return VerifyErasePas(LongSecret.c_str()); }, {}, code::BadArgument},
        {"UnblockPinOnlyResets", [] { return UnblockPIN("12345678", nullptr); },
         script({{select, "9000"}, {"0020000708 3132333435363738", "9000"}, {"002C030500", "9000"}}), 0},
        {"UnblockPinWithNewPin", [] { return UnblockPIN("12345678", "4321"); },
         script({{select, "9000"},
                 {"0020000708 3132333435363738", "9000"},
                 {"002C030500", "9000"},
                 {"0024010504 34333231", "9000"}}),
         0},
        {"UnblockPinEmptyNewPinFailsAfterReset", [] { return UnblockPIN("12345678", ""); },
         script({{select, "9000"}, {"0020000708 3132333435363738", "9000"}, {"002C030500", "9000"}}),
         reader_code::BadArgument},
        {"UnblockPinEmptyPuk", [] { return UnblockPIN("", "4321"); }, {}, code::BadArgument},
        {"UnblockNotePas", [] { return UnblockNotePas("12345678", "8888"); },
         script({{select, "9000"},
                 {"0020000708 3132333435363738", "9000"},
                 {"002C031100", "9000"},
                 {"0024011104 38383838", "9000"}}),
         0},
        {"ChangePin", [] { return ChangePIN("1234", "4321"); },
         script({{select, "9000"}, {"0020000504 31323334", "9000"}, {"0024010504 34333231", "9000"}}), 0},
        {"ChangePinNewTooShort", [] { return ChangePIN("1234", "43"); },
         script({{select, "9000"}, {"0020000504 31323334", "9000"}, {"0024010502 3433", "6700"}}),
         code::WrongSecretLength},
        {"ChangePinWrongOldStops", [] { return ChangePIN("1234", "4321"); },
         script({{select, "9000"}, {"0020000504 31323334", "63C1"}}), 141},
        {"ChangePinOldTooLong", [] { return ChangePIN(LongSecret.c_str(), "4321"); }, {}, code::BadArgument},
        {"ChangePinNewTooLong", [] { return ChangePIN("1234", LongSecret.c_str()); }, {}, code::BadArgument},
        {"ChangePinNull", [] { return ChangePIN("1234", nullptr); }, {}, code::BadArgument},
        {"ChangeErasePas", [] { return ChangeErasePas("5555", "6666"); },
         script({{select, "9000"}, {"0020000904 35353535", "9000"}, {"0024010904 36363636", "9000"}}), 0},
        {"ChangeNotePas", [] { return ChangeNotePas("7777", "8888"); },
         script({{select, "9000"}, {"0020001104 37373737", "9000"}, {"0024011104 38383838", "9000"}}), 0},
        {"ChangePukMarksTheChange", [] { return ChangePUK("12345678", "87654321"); },
         script({{select, "9000"},
                 {"0020000708 3132333435363738", "9000"},
                 {"0024010708 3837363534333231", "9000"},
                 {"00A4000C02 F141", "9000"},
                 {"00D7000007 5402 0000 5301 01", "9000"}}),
         0},
        {"ChangePukWithoutMarkerFile", [] { return ChangePUK("12345678", "87654321"); },
         script({{select, "9000"},
                 {"0020000708 3132333435363738", "9000"},
                 {"0024010708 3837363534333231", "9000"},
                 {"00A4000C02 F141", "6A82"}}),
         0},
        {"ChangePukMarkerSelectFails", [] { return ChangePUK("12345678", "87654321"); },
         script({{select, "9000"},
                 {"0020000708 3132333435363738", "9000"},
                 {"0024010708 3837363534333231", "9000"},
                 {"00A4000C02 F141", "6982"}}),
         code::AccessDenied},
    };
}

class PasswordTest : public ScriptedCardTest, public ::testing::WithParamInterface<PasswordCase> {};

// Queues the case's steps in order, then compares only the returned code. For instance, ChangePIN
// sends the change only after the old secret's 9000, and returns 141 after 63C1.
TEST_P(PasswordTest, SendsExactlyTheSequenceAndMapsTheAnswer) {
    for (const auto& [command, response] : GetParam().script) {
        m_card.expect(command, response);
    }
    EXPECT_EQ(GetParam().call(), GetParam().result);
}

// Test names come from each case's name, so those names must be unique identifiers.
INSTANTIATE_TEST_SUITE_P(Cases, PasswordTest, ::testing::ValuesIn(passwordCases()),
                         [](const auto& info) { return info.param.name; });

// A secret number, the steps GetTriesLeft must take, and the code and count it must give.
struct TriesCase {
    std::string name;
    uint32_t secret;
    Script script;
    LibResult result;
    uint32_t tries;
};

// 63Cx reports x tries and 6983 reports 0, both as success; 9000 succeeds with
// VIREL_TRIES_UNKNOWN. Other statuses, an empty answer and a refused select fail, also with
// VIREL_TRIES_UNKNOWN. Number 4 and the raw PIN reference 05 are not secret numbers and give
// BadArgument with nothing scripted.
std::vector<TriesCase> triesCases() {
    const std::string_view select = SelectApplication;
    return {
        {"PinTwoLeft", VIREL_SECRET_PIN, script({{select, "9000"}, {"0020000500", "63C2"}}), 0, 2},
        {"PukNineLeft", VIREL_SECRET_PUK, script({{select, "9000"}, {"0020000700", "63C9"}}), 0, 9},
        {"EraseNoneLeft", VIREL_SECRET_ERASE, script({{select, "9000"}, {"0020000900", "63C0"}}), 0, 0},
        {"NotepadBlocked", VIREL_SECRET_NOTEPAD, script({{select, "9000"}, {"0020001100", "6983"}}), 0, 0},
        {"PinAlreadyPresented", VIREL_SECRET_PIN, script({{select, "9000"}, {"0020000500", "9000"}}), 0,
         VIREL_TRIES_UNKNOWN},
        {"PinWrongLength", VIREL_SECRET_PIN, script({{select, "9000"}, {"0020000500", "6700"}}),
         code::WrongSecretLength, VIREL_TRIES_UNKNOWN},
        {"PinOtherStatus", VIREL_SECRET_PIN, script({{select, "9000"}, {"0020000500", "6A82"}}), code::UnexpectedStatus,
         VIREL_TRIES_UNKNOWN},
        {"PinCommunicationFailure", VIREL_SECRET_PIN, script({{select, "9000"}, {"0020000500", ""}}),
         code::Communication, VIREL_TRIES_UNKNOWN},
        {"SelectRefused", VIREL_SECRET_PUK, script({{select, "6982"}}), code::AccessDenied, VIREL_TRIES_UNKNOWN},
        {"UnknownSecret", 4, {}, code::BadArgument, VIREL_TRIES_UNKNOWN},
        {"PinReferenceIsNoSecretNumber", 0x05, {}, code::BadArgument, VIREL_TRIES_UNKNOWN},
    };
}

class TriesLeftTest : public ScriptedCardTest, public ::testing::WithParamInterface<TriesCase> {};

TEST_P(TriesLeftTest, SendsVerifyWithoutDataAndReadsTheCounter) {
    for (const auto& [command, response] : GetParam().script) {
        m_card.expect(command, response);
    }
    // Starting at 7, which no case expects, shows that tries is written on every path, failures
    // included.
    uint32_t tries = 7;
    EXPECT_EQ(GetTriesLeft(GetParam().secret, &tries), GetParam().result);
    EXPECT_EQ(tries, GetParam().tries);
}

INSTANTIATE_TEST_SUITE_P(Cases, TriesLeftTest, ::testing::ValuesIn(triesCases()),
                         [](const auto& info) { return info.param.name; });

// A null output fails with BadArgument; the blocked answer that follows is a success with 0 tries.
TEST_F(ScriptedCardTest, TriesLeftNeedsAnOutputAndRecordsOnlyFailures) {
    EXPECT_EQ(GetTriesLeft(VIREL_SECRET_PIN, nullptr), code::BadArgument);
    m_card.expect(SelectApplication, "9000");
    m_card.expect("0020000500", "6983");
    uint32_t tries = 7;
    ASSERT_EQ(GetTriesLeft(VIREL_SECRET_PIN, &tries), 0u);
    EXPECT_EQ(tries, 0u);
    // GetError still returns the message of the earlier BadArgument failure, showing that the
    // blocked answer recorded nothing.
    char message[128];
    uint32_t size = sizeof message;
    ASSERT_EQ(GetError(message, &size), 0u);
    EXPECT_STREQ(message, "Ошибка: Введённые данные имеют неверный формат.") << "a blocked secret is no failure";
}

}  // namespace
}  // namespace virel::card::test
