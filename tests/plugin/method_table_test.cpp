// SPDX-License-Identifier: GPL-3.0-or-later
// Each row of the device channel through the real host, against a virtual device on the private rig: the argument
// keys it reads, the defaults of missing or mistyped arguments, and the kind of its reply.
#include <gtest/gtest.h>

#include "device_channel_fixture.h"
#include "test_secrets.h"

namespace plugintest {
namespace {

using hostkit::EncodableList;
using hostkit::EncodableMap;
using hostkit::EncodableValue;

constexpr int32_t secretCheckFailed = 3;  // the command builder refuses an empty secret
// GenDSKey and ChangeNotePolicy give this for versions 17 and 5 from a device that reports version
// 18.
constexpr int32_t unsupportedVersion = 125;
// GetError gives this text after a mistyped or out-of-range argument.
constexpr char badArgumentMessage[] = "Ошибка: Введённые данные имеют неверный формат.";
// Password rows answer 140 plus the tries left: 143 for 3, then 142, 141 and 140 as wrong PINs
// spend them. A wrong PUK with 4 tries left gives 144.
constexpr int32_t triesLeft3 = 143;
// GetNoteInf reports this size first. A read starting 2 bytes before it yields only 2 bytes.
constexpr int32_t notepadSize = 65280;
const std::string erasePassword(testsupport::kErasePassword);
const std::string notePassword(testsupport::kNotePassword);

using MethodTableTest = DeviceChannelTest;

// An empty, wrongly cased or unknown method name gets a null reply rather than an error. Arguments
// that are not a map read as an empty map, so Init, CancelNFC and FinishNFC still answer 0.
TEST_F(MethodTableTest, UnknownNamesAndNonMapArgumentsNeverGetAnErrorReply) {
    ASSERT_EQ(call("Connect"), EncodableValue(0));
    runSteps({
        {"", EncodableMap{}, EncodableValue()},
        {"connect", EncodableMap{}, EncodableValue()},
        {"INIT", EncodableMap{}, EncodableValue()},
        {"CheckNFC", EncodableMap{}, EncodableValue()},
        {"Init", EncodableValue(), 0},
        {"Init", EncodableValue("text"), 0},
        {"CancelNFC", EncodableList{1, 2}, 0},
        {"FinishNFC", EncodableValue(), 0},
        // Every argument of a non-map call takes its default: an empty PUK text.
        {"VerifyPUK", EncodableValue(puk), secretCheckFailed},
    });
}

// CheckReader gives 101 before any Connect. A wrong PUK spends a try and leaves a GetError
// message, and ChangePUK clears the default-PUK flag.
TEST_F(MethodTableTest, SessionRows) {
    EXPECT_EQ(call("CheckReader"), EncodableValue(101)) << "no device connected yet";
    runSteps({
        {"Connect", EncodableMap{{"isNFC", true}}, 0},
        {"GetSN", EncodableMap{}, "56524C00000001"},
        {"GetCardVer", EncodableMap{}, 18},
        // The chip's identification: its name (tag 80) and the serial number (tag 81).
        {"GetChipId", EncodableMap{}, "8008565838304E583634810756524C00000001"},
        {"GetDefPUKFlag", EncodableMap{}, true},
        {"RepareTracBuf", EncodableMap{}, 0},
        {"VerifyPUK", EncodableMap{{"pin", "00000000"}}, 140 + 4},
        {"GetError", EncodableMap{}, "Ошибка: Неверный пароль. Осталось попыток:  4"},
        // The last exchange of a group request, invitation or acceptance; none ran.
        {"GetLastErrorCode", EncodableMap{}, 0},
        {"VerifyPUK", EncodableMap{{"pin", puk}}, 0},
        {"ChangePUK", EncodableMap{{"puk", puk}, {"new_puk", "87654321"}}, 0},
        {"GetDefPUKFlag", EncodableMap{}, false},
        {"GenDSKey", EncodableMap{{"ver", 17}}, unsupportedVersion},
        {"GenDSKey", EncodableMap{{"ver", 18}}, 0},
    });
    // Only the kind of reply is fixed here, not its value.
    EXPECT_TRUE(std::holds_alternative<int32_t>(call("CheckReader", EncodableMap{{"isNFC", true}})));
}

// The PUK row reads its secret under the key "pin", so the key "puk" leaves it empty. Each changed
// secret is verified with its new value, and the PIN is restored through UnblockPIN.
TEST_F(MethodTableTest, PasswordRowsReadTheirKeysAndPassEmptyPinsAsNoPin) {
    ASSERT_EQ(call("Connect"), EncodableValue(0));
    runSteps({
        // No PIN and an empty PIN both go out as no PIN at all: the card answers with its retry counter.
        {"VerifyPIN", EncodableMap{}, triesLeft3},
        {"VerifyPIN", EncodableMap{{"pin", ""}, {"is_old_ver", false}}, triesLeft3},
        {"VerifyNotePas", EncodableMap{{"pin", ""}}, triesLeft3},
        // The PUK, however, is passed as an empty text.
        {"VerifyPUK", EncodableMap{{"pin", ""}}, secretCheckFailed},
        {"VerifyPUK", EncodableMap{{"puk", puk}}, secretCheckFailed},
        {"VerifyPIN", EncodableMap{{"pin", pin}, {"is_old_ver", 1}}, 0},
        {"VerifyNotePas", EncodableMap{{"pin", notePassword}}, 0},
        {"VerifyClear", EncodableMap{{"pin", erasePassword}}, 0},
        {"ChangePIN", EncodableMap{{"pin", pin}}, badArgument},
        {"ChangePIN", EncodableMap{{"pin", pin}, {"new_pin", "4321"}}, 0},
        {"VerifyPIN", EncodableMap{{"pin", "4321"}}, 0},
        {"UnblockPIN", EncodableMap{{"puk", puk}, {"new_pin", pin}}, 0},
        {"VerifyPIN", EncodableMap{{"pin", pin}}, 0},
        {"ChangeClear", EncodableMap{{"pas", erasePassword}, {"new_pas", "66666666"}}, 0},
        {"VerifyClear", EncodableMap{{"pin", "66666666"}}, 0},
        {"ChangeNotePas", EncodableMap{{"pas", notePassword}, {"new_pas", "8888"}}, 0},
        {"UnblockNotePas", EncodableMap{{"puk", puk}, {"new_pin", "9999"}}, 0},
        {"VerifyNotePas", EncodableMap{{"pin", "9999"}}, 0},
    });
}

// Count 0 follows the PIN, since each wrong VerifyPIN lowers it by one and asking twice keeps it
// at 2. Type 2 answers -1 once VerifyClear has succeeded.
TEST_F(MethodTableTest, TriesLeftRowReadsThePasTypeExactlyAndNeverSpendsATry) {
    ASSERT_EQ(call("Connect"), EncodableValue(0));
    // A 64-bit zero is not read as the int the row wants, so it answers -1.
    const int64_t pinType = 0;
    runSteps({
        {"GetTriesLeft", EncodableMap{{"pas_type", 0}}, 3},
        {"GetTriesLeft", EncodableMap{{"pas_type", 1}}, 5},
        {"GetTriesLeft", EncodableMap{{"pas_type", 2}}, 3},
        {"GetTriesLeft", EncodableMap{{"pas_type", 3}}, 3},
        // Unknown, missing or mistyped: no secret, no count.
        {"GetTriesLeft", EncodableMap{{"pas_type", 4}}, -1},
        {"GetTriesLeft", EncodableMap{}, -1},
        {"GetTriesLeft", EncodableMap{{"pas_type", pinType}}, -1},
        {"GetError", EncodableMap{}, badArgumentMessage},
        {"VerifyPIN", EncodableMap{{"pin", "0000"}}, 142},
        {"GetTriesLeft", EncodableMap{{"pas_type", 0}}, 2},
        {"GetTriesLeft", EncodableMap{{"pas_type", 0}}, 2},
        {"VerifyPIN", EncodableMap{{"pin", "0000"}}, 141},
        {"VerifyPIN", EncodableMap{{"pin", "0000"}}, 140},
        {"GetTriesLeft", EncodableMap{{"pas_type", 0}}, 0},
        {"VerifyClear", EncodableMap{{"pin", erasePassword}}, 0},
        // A presented secret: the device tells no count.
        {"GetTriesLeft", EncodableMap{{"pas_type", 2}}, -1},
    });
}

// ChangeNotePolicy runs after the note password and PUK are presented. It moves the second
// GetNoteInf value from 1 to 2. Bytes come back as ints from 0 to 255, so 0x80 reads as 128.
TEST_F(MethodTableTest, NotepadRowsReadIntsExactlyAndReplyBytesAsInts) {
    connectWithPin();
    // A 64-bit size is refused like a missing one, and the read gives an empty list.
    const int64_t four = 4;
    runSteps({
        {"GetNoteInf", EncodableMap{{"ver", 18}, {"is_second", false}}, EncodableList{notepadSize, 1}},
        {"VerifyNotePas", EncodableMap{{"pin", notePassword}}, 0},
        {"VerifyPUK", EncodableMap{{"pin", puk}}, 0},
        {"ChangeNotePolicy", EncodableMap{{"ver", 5}}, unsupportedVersion},
        {"ChangeNotePolicy", EncodableMap{{"ver", 18}}, 0},
        {"GetNoteInf", EncodableMap{{"ver", 18}}, EncodableList{notepadSize, 2}},
        {"WriteNote", EncodableMap{{"off", 100}, {"is_second", false}, {"data", bytes({0x00, 0xFF, 0x7F, 0x80})}}, 0},
        {"ReadNote", EncodableMap{{"off", 100}, {"size", 4}}, EncodableList{0, 255, 127, 128}},
        // A list of ints is not a byte list, a 64-bit int is not an int.
        {"WriteNote", EncodableMap{{"off", 100}, {"data", EncodableList{1, 2}}}, badArgument},
        {"ReadNote", EncodableMap{{"off", 100}, {"size", four}}, EncodableList{}},
        {"ReadNote", EncodableMap{{"off", 100}, {"size", 0}}, EncodableList{}},
        {"GetError", EncodableMap{}, badArgumentMessage},
        {"ReadNote", EncodableMap{{"off", 100}, {"size", -5}}, EncodableList{}},
        {"ReadNote", EncodableMap{{"off", 100}}, EncodableList{}},
        {"ReadNote", EncodableMap{{"off", 100}, {"size", 0x7FFFFFFF}}, EncodableList{}},
        // A read past the end of the file gives what is there.
        {"ReadNote", EncodableMap{{"off", notepadSize - 2}, {"size", 8}}, EncodableList{0, 0}},
        {"ClearNote", EncodableMap{{"ver", 18}}, 0},
        {"ReadNote", EncodableMap{{"off", 100}, {"size", 2}}, EncodableList{0, 0}},
    });
}

// Each group name comes back with a leading status character, 1 for groups this device created. A
// group without a phrase is refused. A request without a phrase, or an invitation without group
// data, is an empty text.
TEST_F(MethodTableTest, GroupRowsReplyNamesWithTheirStatusCharacter) {
    connectWithPin();
    runSteps({
        {"GetGroupList", EncodableMap{}, EncodableList{}},
        {"CreateGroup", EncodableMap{{"group_name", "Alpha"}, {"pas_phr", "phrase"}}, 0},
        {"CreateGroup", EncodableMap{{"group_name", "Beta"}}, badArgument},
        {"CreateGroup", EncodableMap{{"group_name", "Beta"}, {"pas_phr", "phrase"}}, 0},
        {"RenameGroup", EncodableMap{{"group_name", "Beta"}, {"new_group_name", "Гамма"}}, 0},
        {"ChangePasPhrGroup", EncodableMap{{"group_name", "Alpha"}, {"pas_phr", "other"}}, 0},
        {"GetGroupList", EncodableMap{},
         EncodableList{"\x01"
                       "Alpha",
                       "\x01"
                       "Гамма"}},
        {"DeleteGroup", EncodableMap{{"group_name", "Alpha"}}, 0},
        {"GetGroupList", EncodableMap{},
         EncodableList{"\x01"
                       "Гамма"}},
        {"CreateRequestForGroup", EncodableMap{}, ""},
        {"CreateInviteForGroup", EncodableMap{{"group_name", "Гамма"}}, ""},
    });
    // With a phrase, the request is non-empty, and the invitation built from it is non-empty too.
    const EncodableValue request = call("CreateRequestForGroup", EncodableMap{{"pas_phr", "joint"}});
    ASSERT_TRUE(std::holds_alternative<std::string>(request));
    EXPECT_FALSE(std::get<std::string>(request).empty());
    const EncodableValue invitation =
        call("CreateInviteForGroup", EncodableMap{{"group_name", "Гамма"}, {"group_data", request}});
    ASSERT_TRUE(std::holds_alternative<std::string>(invitation));
    EXPECT_FALSE(std::get<std::string>(invitation).empty());
}

TEST_F(MethodTableTest, MessageRowsRoundTripAndStopAtANul) {
    connectWithPin();
    const auto encrypt = [this](const std::string& text, int32_t mode) {
        return call("EncryptMes", EncodableMap{{"mes", text}, {"pas_phr", "pp"}, {"group_name", ""}, {"mode", mode}});
    };
    const auto decrypt = [this](const EncodableValue& text, int32_t mode) {
        return call("DecryptMes", EncodableMap{{"mes", text}, {"pas_phr", "pp"}, {"group_name", ""}, {"mode", mode}});
    };
    const EncodableValue cyrillic = encrypt("Привет, мир", 2);
    ASSERT_TRUE(std::holds_alternative<std::string>(cyrillic));
    // The hex reply covers 36 extra bytes plus the UTF-8 bytes of the text, which number 20 for
    // these 11 characters: 2 * (36 + 20) = 112 digits.
    EXPECT_EQ(std::get<std::string>(cyrillic).size(), 2 * (36 + std::string("Привет, мир").size()));
    EXPECT_EQ(decrypt(cyrillic, 2), EncodableValue("Привет, мир"));
    // An unknown mode, a 64-bit mode or missing phrase and group keys, and cipher text too short
    // all give an empty text.
    EXPECT_EQ(encrypt("abc", -1), EncodableValue("")) << "a missing mode reads as -1";
    EXPECT_EQ(call("EncryptMes", EncodableMap{{"mes", "abc"}, {"mode", int64_t{1}}}), EncodableValue(""));
    EXPECT_EQ(decrypt("00", 2), EncodableValue(""));

    // In the first cipher block a flipped cipher text byte flips the same plain text byte: here to NUL.
    const EncodableValue encrypted = encrypt("abcdef", 1);
    ASSERT_TRUE(std::holds_alternative<std::string>(encrypted));
    std::string withNul = std::get<std::string>(encrypted);
    // Offset of the hex pair for plain byte 3 ('d'), just past the 36 extra bytes. XOR with 'd'
    // makes that byte decrypt to NUL, so the reply ends at "abc".
    const size_t digit = 2 * (36 + 3);
    const int flipped = std::stoi(withNul.substr(digit, 2), nullptr, 16) ^ 'd';
    char pair[3];
    std::snprintf(pair, sizeof(pair), "%02X", flipped);
    withNul.replace(digit, 2, pair);
    EXPECT_EQ(decrypt(encrypted, 1), EncodableValue("abcdef"));
    EXPECT_EQ(decrypt(withNul, 1), EncodableValue("abc"));
}

// CleanCard is refused until VerifyClear succeeds. After the clean, the PIN is presented again and
// the group list is empty.
TEST_F(MethodTableTest, CleanCardNeedsTheErasePassword) {
    connectWithPin();
    ASSERT_EQ(call("CreateGroup", EncodableMap{{"group_name", "Alpha"}, {"pas_phr", "phrase"}}), EncodableValue(0));
    EXPECT_NE(call("CleanCard", EncodableMap{{"ver", 18}}), EncodableValue(0));
    ASSERT_EQ(call("VerifyClear", EncodableMap{{"pin", erasePassword}}), EncodableValue(0));
    EXPECT_EQ(call("CleanCard", EncodableMap{{"ver", 18}}), EncodableValue(0));
    ASSERT_EQ(call("VerifyPIN", EncodableMap{{"pin", pin}}), EncodableValue(0));
    EXPECT_EQ(call("GetGroupList"), EncodableValue(EncodableList{}));
}

}  // namespace
}  // namespace plugintest
