// SPDX-License-Identifier: GPL-3.0-or-later
// Group commands: 64-byte fields, the list records, request/invitation texts and the status-word mapping.

#include <gtest/gtest.h>

#include <string>

#include "lib_result.h"
#include "scripted_card.h"

namespace virel::card::test {
namespace {

// A list record as the card sends it: the 64-byte name field, then one attribute byte, 65 bytes.
Bytes groupRecord(std::string_view name, uint8_t attribute) { return nameField(name) + Bytes{attribute}; }

class GroupTest : public ScriptedCardTest {
protected:
    // Select, then select of file F140 and a read whose answer gives the version. In these tests
    // 0003 leads to list command 903A06 and 0002 to 903A05.
    void expectListStart(std::string_view version = "0003") {
        m_card.expect(SelectApplication, "9000");
        m_card.expect("00A4000C02 F140", "9000");
        m_card.expect(bytesOf("00B0000000"), bytesOf(version) + bytesOf("9000"));
    }
};

TEST_F(GroupTest, ListEntriesAreAttributeNameAndNul) {
    expectListStart();
    // The card sends records until a bare 9000. Each becomes attribute, name, NUL: 01 41 00 and 00
    // 42 63 64 00, 8 bytes.
    m_card.expect(bytesOf("903A060000"), groupRecord("A", 1) + groupRecord("Bcd", 0) + bytesOf("9000"));
    m_card.expect("903A060000", "9000");
    uint8_t list[64];
    uint32_t size = sizeof list;
    ASSERT_EQ(GetGroupList(list, &size), 0u);
    EXPECT_EQ(hexOf(Bytes(list, list + size)),
              "01410000426364"
              "00");
}

TEST_F(GroupTest, RecordsMaySpanPortionsAndOldDevicesUseTheirListCommand) {
    expectListStart("0002");
    const Bytes records = groupRecord("first", 1) + groupRecord("second", 0);
    // The 130 bytes of two records arrive as 100 and 30, so the second record spans answers. Size
    // is 1 + 5 + 1 plus 1 + 6 + 1. Even the size pass without a buffer reads the whole list from
    // the card.
    m_card.expect(bytesOf("903A050000"), Bytes(records.begin(), records.begin() + 100) + bytesOf("9000"));
    m_card.expect(bytesOf("903A050000"), Bytes(records.begin() + 100, records.end()) + bytesOf("9000"));
    m_card.expect("903A050000", "9000");
    uint32_t size = 0;
    ASSERT_EQ(GetGroupList(nullptr, &size), 0u);
    EXPECT_EQ(size, 7u + 8u);
}

TEST_F(GroupTest, EmptyListHasSizeZero) {
    expectListStart();
    m_card.expect("903A060000", "9000");
    uint32_t size = 10;
    uint8_t list[10];
    ASSERT_EQ(GetGroupList(list, &size), 0u);
    EXPECT_EQ(size, 0u);
}

TEST_F(GroupTest, NameWithoutNulIsAMalformedList) {
    expectListStart();
    // 64 name bytes with no NUL, then an attribute.
    m_card.expect(bytesOf("903A060000"), repeated('x', 64) + Bytes{1} + bytesOf("9000"));
    uint32_t size = 0;
    EXPECT_EQ(GetGroupList(nullptr, &size), code::GroupListMalformed);
}

TEST_F(GroupTest, ListThatNeverEndsIsCutOffAtTheEntryArea) {
    expectListStart();
    // Three-byte entries: 1386 fill 4158 of the 4160 bytes, the 1387th (in portion 463) does not fit.
    for (int portion = 0; portion < 463; ++portion) {
        // No empty answer is scripted, so only the size limit can stop the reading.
        m_card.expect(bytesOf("903A060000"),
                      groupRecord("g", 0) + groupRecord("h", 0) + groupRecord("i", 0) + bytesOf("9000"));
    }
    uint32_t size = 0;
    EXPECT_EQ(GetGroupList(nullptr, &size), code::GroupListMalformed);
}

TEST_F(GroupTest, TooSmallListBufferIs106) {
    expectListStart();
    // The one entry needs 7 bytes; the list is read to its end before the 4-byte buffer is found
    // too small.
    m_card.expect(bytesOf("903A060000"), groupRecord("Alpha", 1) + bytesOf("9000"));
    m_card.expect("903A060000", "9000");
    uint8_t list[4];
    uint32_t size = sizeof list;
    EXPECT_EQ(GetGroupList(list, &size), code::OutputTooSmall);
}

// One scripted group command: the call, the exact bytes it must send, the card's status word and
// the expected result.
struct GroupCommandCase {
    std::string name;
    LibResult (*call)();
    Bytes command;
    std::string_view answer;
    LibResult result;
};

const std::string Name63(63, 'n');

std::vector<GroupCommandCase> groupCommandCases() {
    // Lengths: 80 hex = 128 for two 64-byte fields, 40 = 64 for one, and 83 = 131 for the 3
    // invitation bytes and two fields.
    const Bytes create = bytesOf("803A010080") + nameField("Team") + nameField("phrase");
    const Bytes rename = bytesOf("803A030080") + nameField("Team") + nameField("Crew");
    const Bytes rekey = bytesOf("803A050080") + nameField("Team") + nameField("fresh");
    const Bytes remove = bytesOf("803A020040") + nameField("Team");
    const Bytes accept = bytesOf("803C030083 C0DE01") + nameField("Team") + nameField("phrase");
    // In these cases 6984 maps to GroupExists, 6A84 and 6B00 to GroupLimit, 6982 to AccessDenied,
    // 6A88 to GroupNotFound and 6985 to NotGroupAdmin. This holds only for the commands shown with
    // each; the same word from another command gives UnexpectedStatus.
    return {
        {"Create", [] { return CreateGroup("Team", "phrase"); }, create, "9000", 0},
        {"CreateExisting", [] { return CreateGroup("Team", "phrase"); }, create, "6984", code::GroupExists},
        {"CreateNoRoom", [] { return CreateGroup("Team", "phrase"); }, create, "6A84", code::GroupLimit},
        {"CreateNoRoomOldDevice", [] { return CreateGroup("Team", "phrase"); }, create, "6B00", code::GroupLimit},
        {"CreateWithoutPin", [] { return CreateGroup("Team", "phrase"); }, create, "6982", code::AccessDenied},
        {"CreateLongestName", [] { return CreateGroup(Name63.c_str(), "p"); },
         bytesOf("803A010080") + nameField(Name63) + nameField("p"), "9000", 0},
        {"Rename", [] { return RenameGroup("Team", "Crew"); }, rename, "9000", 0},
        {"RenameMissing", [] { return RenameGroup("Team", "Crew"); }, rename, "6A88", code::GroupNotFound},
        {"RenameTaken", [] { return RenameGroup("Team", "Crew"); }, rename, "6984", code::GroupExists},
        {"ChangePassPhrase", [] { return ChangePasPhrGroup("Team", "fresh"); }, rekey, "9000", 0},
        {"ChangePassPhraseNotAdmin", [] { return ChangePasPhrGroup("Team", "fresh"); }, rekey, "6985",
         code::NotGroupAdmin},
        {"ChangePassPhraseMissing", [] { return ChangePasPhrGroup("Team", "fresh"); }, rekey, "6A88",
         code::GroupNotFound},
        {"Delete", [] { return DeleteGroup("Team"); }, remove, "9000", 0},
        {"DeleteMissing", [] { return DeleteGroup("Team"); }, remove, "6A88", code::GroupNotFound},
        // A status word that means something to other group commands means nothing here.
        {"DeleteAnsweredExisting", [] { return DeleteGroup("Team"); }, remove, "6984", code::UnexpectedStatus},
        {"AcceptNoRoom", [] { return AcceptInviteForGroup("C0DE01", "Team", "phrase"); }, accept, "6A84",
         code::GroupLimit},
        {"AcceptAnsweredNotAdmin", [] { return AcceptInviteForGroup("C0DE01", "Team", "phrase"); }, accept, "6985",
         code::UnexpectedStatus},
    };
}

class GroupCommandTest : public ScriptedCardTest, public ::testing::WithParamInterface<GroupCommandCase> {};

TEST_P(GroupCommandTest, SendsNameFieldsAndMapsTheAnswer) {
    m_card.expect(SelectApplication, "9000");
    // Only select and the case's command are scripted, so the call must send exactly those.
    m_card.expect(GetParam().command, bytesOf(GetParam().answer));
    EXPECT_EQ(GetParam().call(), GetParam().result);
}

// The case name becomes the test name.
INSTANTIATE_TEST_SUITE_P(Cases, GroupCommandTest, ::testing::ValuesIn(groupCommandCases()),
                         [](const auto& info) { return info.param.name; });

TEST_F(GroupTest, TextsOutsideOneTo63BytesAreRefusedWithoutContactingTheDevice) {
    // Nothing is scripted, so each refusal comes before the card is addressed. The refused inputs
    // are a 64-byte name, empty or null texts, a request that is not hex (0G) or is empty, and an
    // invitation of 256 hex digits, 128 bytes.
    const std::string name64(64, 'n');
    EXPECT_EQ(CreateGroup(name64.c_str(), "p"), code::BadArgument);
    EXPECT_EQ(CreateGroup("", "p"), code::BadArgument);
    EXPECT_EQ(RenameGroup("a", nullptr), code::BadArgument);
    EXPECT_EQ(ChangePasPhrGroup("a", name64.c_str()), code::BadArgument);
    EXPECT_EQ(DeleteGroup(nullptr), code::BadArgument);
    uint32_t size = 0;
    EXPECT_EQ(CreateRequestForGroup(name64.c_str(), nullptr, &size), code::BadArgument);
    EXPECT_EQ(CreateInviteForGroup("a", "0G", nullptr, &size), code::BadArgument);
    EXPECT_EQ(CreateInviteForGroup("a", "", nullptr, &size), code::BadArgument);
    const std::string invitation128(256, 'A');
    EXPECT_EQ(AcceptInviteForGroup(invitation128.c_str(), "a", "p"), code::BadArgument);
}

TEST_F(GroupTest, ChangePassPhraseOnAMemberDeviceExplainsItself) {
    m_card.expect(SelectApplication, "9000");
    m_card.expect(bytesOf("803A050080") + nameField("Team") + nameField("fresh"), bytesOf("6985"));
    ASSERT_EQ(ChangePasPhrGroup("Team", "fresh"), code::NotGroupAdmin);
    char text[256];
    uint32_t size = sizeof text;
    // GetError returns the text kept for the NotGroupAdmin refusal just met.
    ASSERT_EQ(GetError(text, &size), 0u);
    EXPECT_STREQ(text, "Ошибка: Только Администратор группы может совершать данное действие.");
}

TEST_F(GroupTest, RequestIsHexTextAskedOfTheDeviceOnBothPasses) {
    const Bytes request = bytesOf("803C010040") + nameField("join-phrase");
    // Unlike the encryption size queries, both the size pass and the fill pass send the request,
    // so it is scripted twice. Size 7 is six hex digits from three bytes plus a NUL.
    for (int pass = 0; pass < 2; ++pass) {
        m_card.expect(SelectApplication, "9000");
        m_card.expect(request, bytesOf("0AFF10 9000"));
    }
    uint32_t size = 0;
    ASSERT_EQ(CreateRequestForGroup("join-phrase", nullptr, &size), 0u);
    ASSERT_EQ(size, 7u);
    char text[7];
    ASSERT_EQ(CreateRequestForGroup("join-phrase", text, &size), 0u);
    EXPECT_STREQ(text, "0AFF10");
    EXPECT_EQ(GetLastErrorCode(), 0u);
}

TEST_F(GroupTest, RequestRefusedKeepsTheReaderResult) {
    m_card.expect(SelectApplication, "9000");
    m_card.expect(bytesOf("803C010040") + nameField("p"), bytesOf("6982"));
    uint32_t size = 0;
    EXPECT_EQ(CreateRequestForGroup("p", nullptr, &size), code::AccessDenied);
    // After the card refuses, the result is AccessDenied while the last error code reads 5.
    EXPECT_EQ(GetLastErrorCode(), 5u);
}

TEST_F(GroupTest, InvitationAcceptsSpacedRequestText) {
    m_card.expect(SelectApplication, "9000");
    // The group is selected by name before the invitation. The text 0a ff\t10 is sent as the three
    // bytes 0A FF 10, and the two-byte answer comes back as C0DE, size 5 with its NUL.
    m_card.expect(bytesOf("803A040040") + nameField("Team"), bytesOf("9000"));
    m_card.expect("803C020003 0AFF10", "C0DE 9000");
    char text[5];
    uint32_t size = sizeof text;
    ASSERT_EQ(CreateInviteForGroup("Team", "0a ff\t10", text, &size), 0u);
    EXPECT_STREQ(text, "C0DE");
    EXPECT_EQ(size, 5u);
}

TEST_F(GroupTest, InvitationForAnotherAdministratorsGroupIs122) {
    m_card.expect(SelectApplication, "9000");
    m_card.expect(bytesOf("803A040040") + nameField("Team"), bytesOf("9000"));
    // 6985 to the invitation command gives NotGroupAdmin, as for a change of pass phrase.
    m_card.expect("803C020001 01", "6985");
    uint32_t size = 0;
    EXPECT_EQ(CreateInviteForGroup("Team", "01", nullptr, &size), code::NotGroupAdmin);
}

struct InvitationAnswerCase {
    std::string name;
    std::string_view answer;
    LibResult result;
};

class InvitationAnswerTest : public ScriptedCardTest, public ::testing::WithParamInterface<InvitationAnswerCase> {};

TEST_P(InvitationAnswerTest, MapsTheStatusWordOfTheInvitation) {
    m_card.expect(SelectApplication, "9000");
    m_card.expect(bytesOf("803A040040") + nameField("Team"), bytesOf("9000"));
    // For invitations 6A88 and 6982 keep their usual mapping, while 6A84 is unexpected; each case
    // leaves last error code 5.
    m_card.expect("803C020001 01", GetParam().answer);
    uint32_t size = 0;
    EXPECT_EQ(CreateInviteForGroup("Team", "01", nullptr, &size), GetParam().result);
    EXPECT_EQ(GetLastErrorCode(), 5u);
}

INSTANTIATE_TEST_SUITE_P(Cases, InvitationAnswerTest,
                         ::testing::Values(InvitationAnswerCase{"GroupGone", "6A88", code::GroupNotFound},
                                           InvitationAnswerCase{"WithoutPin", "6982", code::AccessDenied},
                                           InvitationAnswerCase{"AnsweredNoRoom", "6A84", code::UnexpectedStatus}),
                         [](const auto& info) { return info.param.name; });

TEST_F(GroupTest, AcceptSendsInvitationNameAndPassPhrase) {
    m_card.expect(SelectApplication, "9000");
    // 6984 to an accept gives GroupExists, and the last error code again reads 5.
    m_card.expect(bytesOf("803C030083 C0DE01") + nameField("Team") + nameField("phrase"), bytesOf("6984"));
    EXPECT_EQ(AcceptInviteForGroup("C0DE01", "Team", "phrase"), code::GroupExists);
    EXPECT_EQ(GetLastErrorCode(), 5u);
}

}  // namespace
}  // namespace virel::card::test
