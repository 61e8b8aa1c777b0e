// SPDX-License-Identifier: GPL-3.0-or-later
// Password, group, notepad and duplication flows against the in-process virtual device, including the
// exchanges between two devices (the callback reaches whichever card the test chooses).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "card_transmit_adapter.h"
#include "devicesim/virtual_card.h"
#include "encryption_args.h"
#include "lib_result.h"
#include "test_secrets.h"
#include "virel_card.h"

namespace virel::card::test {
namespace {

using testsupport::kKeyChangePassword;
using testsupport::kPin;
using testsupport::kPuk;

// Copies a string_view into a std::string so that c_str() gives the C functions a NUL-terminated
// pointer, which a string_view does not promise.
std::string text(std::string_view view) { return std::string(view); }

// Each test owns two virtual cards and moves the single connection between them with use(). The
// steps that follow a switch reach only the card switched to, which is how the two-device
// exchanges are staged.
class DeviceFlowTest : public ::testing::Test {
protected:
    void SetUp() override { testsupport::exportAdminCode(); }

    // Makes `card` the connected device, with its PIN presented when asked.
    void use(devicesim::VirtualCard& card, bool presentPin = true) {
        // The card must be set before ConnectToVirel, because the transmitToCard callback reaches
        // whichever card was set last. A failing ASSERT here returns only from use(), not from the
        // calling test.
        testsupport::setTransmitCard(&card);
        ASSERT_EQ(ConnectToVirel(testsupport::transmitToCard, 0), 0u);
        if (presentPin) {
            // Tests that count wrong tries pass presentPin = false, so the PIN counter is still
            // untouched when they begin.
            ASSERT_EQ(VerifyPIN(text(kPin).c_str(), 0), 0u);
        }
    }

    // Clears the callback's card so that it keeps no pointer to the fixture's cards, which are
    // destroyed together with the fixture.
    void TearDown() override { testsupport::setTransmitCard(nullptr); }

    // Uses a two-pass convention: the call with a null buffer only reports the size, and the
    // second call fills a buffer of that size. Returning through c_str() cuts the text at its
    // first NUL, so a terminator written into the buffer is not returned.
    static std::string encryptMessage(const std::string& message, uint32_t mode, const char* passPhrase,
                                      const char* group = "") {
        uint32_t size = 0;
        EXPECT_EQ(EncryptMes(message.c_str(), nullptr, &size, mode, passPhrase, group), 0u);
        std::string cipher(size, '\0');
        EXPECT_EQ(EncryptMes(message.c_str(), cipher.data(), &size, mode, passPhrase, group), 0u);
        return cipher.c_str();
    }

    static LibResult decryptMessage(const std::string& cipher, std::string& message, uint32_t mode,
                                    const char* passPhrase, const char* group = "") {
        uint32_t size = 0;
        // A failure in the size query is returned unchanged, and message is left as it was.
        if (LibResult failed = DecryptMes(cipher.c_str(), nullptr, &size, mode, passPhrase, group)) {
            return failed;
        }
        message.assign(size, '\0');
        const LibResult result = DecryptMes(cipher.c_str(), message.data(), &size, mode, passPhrase, group);
        // On success, size still counts the terminating NUL, so a reported size of 6 keeps a
        // 5-byte message. On failure the message is emptied.
        message.resize(result == 0 ? size - 1 : 0);
        return result;
    }

    // One record of the group list. Attribute 1 marks the device that administers the group, as
    // the group test expects.
    struct GroupEntry {
        uint8_t attribute;
        std::string name;
    };

    static std::vector<GroupEntry> groups() {
        uint32_t size = 0;
        EXPECT_EQ(GetGroupList(nullptr, &size), 0u);
        std::vector<uint8_t> list(size);
        EXPECT_EQ(GetGroupList(list.data(), &size), 0u);
        std::vector<GroupEntry> entries;
        // Each record is an attribute byte, then the name, then a NUL, so the next record starts
        // name.size() + 2 bytes later. For example, "Отдел" is 10 UTF-8 bytes and its record takes
        // 12. A size of 0 yields no entries.
        for (size_t at = 0; at < size;) {
            GroupEntry entry{list[at], reinterpret_cast<const char*>(&list[at + 1])};
            at += entry.name.size() + 2;
            entries.push_back(entry);
        }
        return entries;
    }

    // Indices 1 and 2 give two distinct devices. The duplication test shows that the second card
    // refuses what the first encrypted in ModeDs until the first card's data is imported.
    devicesim::VirtualCard m_first{testsupport::defaultCardOptions(1)};
    devicesim::VirtualCard m_second{testsupport::defaultCardOptions(2)};
};

TEST_F(DeviceFlowTest, WrongPinsCountDownBlockAndUnblock) {
    use(m_first, false);
    // A wrong PIN answers WrongSecretBase plus the tries still left. With three tries, the first
    // wrong PIN gives WrongSecretBase + 2, and each further wrong PIN gives one less.
    const LibResult firstWrong = VerifyPIN("0000", 0);
    ASSERT_GT(firstWrong, code::WrongSecretBase);
    ASSERT_LE(firstWrong, code::WrongSecretLast);
    EXPECT_EQ(VerifyPIN("0000", 0), firstWrong - 1);
    // A null PIN only queries the counter, so it repeats the last count instead of spending a try.
    EXPECT_EQ(VerifyPIN(nullptr, 0), firstWrong - 1) << "the bare query reports the tries left";
    ASSERT_EQ(VerifyPIN(text(kPin).c_str(), 0), 0u);
    EXPECT_EQ(VerifyPIN(nullptr, 0), 0u) << "a presented PIN answers the query with success";

    LibResult result = 0;
    // The bound of 20 attempts makes a card that never blocks fail the assertion below instead of
    // looping forever.
    for (int attempt = 0; attempt < 20 && result != code::SecretBlocked; ++attempt) {
        result = VerifyPIN("0000", 0);
    }
    ASSERT_EQ(result, code::SecretBlocked);
    // Once the PIN is blocked, even the correct PIN answers SecretBlocked.
    EXPECT_EQ(VerifyPIN(text(kPin).c_str(), 0), code::SecretBlocked);
    // The PUK both unblocks the PIN and installs "2468" as the new PIN, so afterwards the original
    // PIN counts as wrong.
    ASSERT_EQ(UnblockPIN(text(kPuk).c_str(), "2468"), 0u);
    EXPECT_EQ(VerifyPIN("2468", 0), 0u);
    EXPECT_GT(VerifyPIN(text(kPin).c_str(), 0), code::WrongSecretBase);
}

TEST_F(DeviceFlowTest, TriesLeftAreReadWithoutSpendingOne) {
    use(m_first, false);
    const auto triesLeft = [](uint32_t secret) {
        uint32_t tries = 0;
        EXPECT_EQ(GetTriesLeft(secret, &tries), 0u) << secret;
        return tries;
    };
    // These are the counters of a fresh card: three tries for PIN, erase and notepad secrets, and
    // five for the PUK.
    EXPECT_EQ(triesLeft(VIREL_SECRET_PIN), 3u);
    EXPECT_EQ(triesLeft(VIREL_SECRET_PUK), 5u);
    EXPECT_EQ(triesLeft(VIREL_SECRET_ERASE), 3u);
    EXPECT_EQ(triesLeft(VIREL_SECRET_NOTEPAD), 3u);

    ASSERT_EQ(VerifyPIN("0000", 0), code::WrongSecretBase + 2);
    for (int query = 0; query < 10; ++query) {
        EXPECT_EQ(triesLeft(VIREL_SECRET_PIN), 2u);
    }
    EXPECT_EQ(VerifyPIN("0000", 0), code::WrongSecretBase + 1) << "the queries spent no try";
    // The PUK starts at 5 tries, so its first wrong value answers WrongSecretBase + 4.
    ASSERT_EQ(VerifyPUK("00000000"), code::WrongSecretBase + 4);
    EXPECT_EQ(triesLeft(VIREL_SECRET_PUK), 4u);
    EXPECT_EQ(triesLeft(VIREL_SECRET_ERASE), 3u) << "each secret has its own counter";

    ASSERT_EQ(VerifyNotePas("0000", 0), code::WrongSecretBase + 2);
    ASSERT_EQ(VerifyNotePas("0000", 0), code::WrongSecretBase + 1);
    // The third wrong notepad password still answers WrongSecretBase + 0, not SecretBlocked. The
    // block only shows on the next attempt, even when that attempt uses the right password.
    ASSERT_EQ(VerifyNotePas("0000", 0), code::WrongSecretBase + 0);
    EXPECT_EQ(triesLeft(VIREL_SECRET_NOTEPAD), 0u) << "blocked";
    EXPECT_EQ(VerifyNotePas(text(testsupport::kNotePassword).c_str(), 0), code::SecretBlocked);

    ASSERT_EQ(VerifyPIN(text(kPin).c_str(), 0), 0u);
    // Once a secret has been presented, GetTriesLeft returns VIREL_TRIES_UNKNOWN instead of a
    // number.
    EXPECT_EQ(triesLeft(VIREL_SECRET_PIN), VIREL_TRIES_UNKNOWN) << "a presented secret answers without a count";
}

TEST_F(DeviceFlowTest, ChangedSecretsReplaceTheOldOnes) {
    use(m_first);
    ASSERT_EQ(ChangePIN(text(kPin).c_str(), "9876"), 0u);
    EXPECT_GT(VerifyPIN(text(kPin).c_str(), 0), code::WrongSecretBase);
    EXPECT_EQ(VerifyPIN("9876", 0), 0u);
    // A two-digit PIN is refused with WrongSecretLength before the PIN is changed, so "9876" stays
    // in force.
    EXPECT_EQ(ChangePIN("9876", "12"), code::WrongSecretLength);

    ASSERT_EQ(ChangeNotePas(text(testsupport::kNotePassword).c_str(), "3579"), 0u);
    EXPECT_EQ(VerifyNotePas("3579", 0), 0u);
    ASSERT_EQ(ChangeErasePas(text(testsupport::kErasePassword).c_str(), "11223344"), 0u);
    EXPECT_EQ(VerifyErasePas("11223344"), 0u);

    // GetPUKFlag reports 1 while the original PUK is in place and 0 once ChangePUK has replaced
    // it.
    uint8_t factoryPuk = 0;
    ASSERT_EQ(GetPUKFlag(&factoryPuk), 0u);
    EXPECT_EQ(factoryPuk, 1);
    ASSERT_EQ(ChangePUK(text(kPuk).c_str(), "87654321"), 0u);
    factoryPuk = 0;
    ASSERT_EQ(GetPUKFlag(&factoryPuk), 0u);
    EXPECT_EQ(factoryPuk, 0);
    EXPECT_EQ(VerifyPUK("87654321"), 0u);
}

TEST_F(DeviceFlowTest, SecondDeviceJoinsAGroupThroughRequestAndInvitation) {
    use(m_first);
    ASSERT_EQ(CreateGroup("Отдел", "group phrase"), 0u);
    // A second CreateGroup with the same name is refused with GroupExists, not silently ignored.
    EXPECT_EQ(CreateGroup("Отдел", "group phrase"), code::GroupExists);

    use(m_second);
    uint32_t size = 0;
    // The request is made on the joining device from the group pass phrase alone. The first device
    // then turns it into an invitation for the named group.
    ASSERT_EQ(CreateRequestForGroup("group phrase", nullptr, &size), 0u);
    std::string request(size, '\0');
    ASSERT_EQ(CreateRequestForGroup("group phrase", request.data(), &size), 0u);

    use(m_first);
    // The size variable is reused here. The size query overwrites it before the invitation buffer
    // is allocated.
    ASSERT_EQ(CreateInviteForGroup("Отдел", request.c_str(), nullptr, &size), 0u);
    std::string invitation(size, '\0');
    ASSERT_EQ(CreateInviteForGroup("Отдел", request.c_str(), invitation.data(), &size), 0u);
    // The cipher is made on the administrating device before the switch, so decrypting it on the
    // second card shows that the group key arrived through the invitation.
    const std::string cipher = encryptMessage("для группы", ModeGr, "", "Отдел");

    use(m_second);
    ASSERT_EQ(AcceptInviteForGroup(invitation.c_str(), "Отдел", "group phrase"), 0u);
    const std::vector<GroupEntry> joined = groups();
    ASSERT_EQ(joined.size(), 1u);
    EXPECT_EQ(joined[0].name, "Отдел");
    // Only the creating device gets attribute 1. The joined device can decrypt for the group but
    // is refused a pass-phrase change with NotGroupAdmin.
    EXPECT_NE(joined[0].attribute, 1) << "the joining device is not the administrator";
    std::string message;
    ASSERT_EQ(decryptMessage(cipher, message, ModeGr, "", "Отдел"), 0u);
    EXPECT_EQ(message, "для группы");
    EXPECT_EQ(ChangePasPhrGroup("Отдел", "new phrase"), code::NotGroupAdmin);

    use(m_first);
    const std::vector<GroupEntry> administered = groups();
    ASSERT_EQ(administered.size(), 1u);
    EXPECT_EQ(administered[0].attribute, 1);
    ASSERT_EQ(RenameGroup("Отдел", "Отдел 2"), 0u);
    // After the rename, the old name no longer resolves, so deleting it gives GroupNotFound.
    EXPECT_EQ(DeleteGroup("Отдел"), code::GroupNotFound);
    ASSERT_EQ(DeleteGroup("Отдел 2"), 0u);
    EXPECT_TRUE(groups().empty());
}

TEST_F(DeviceFlowTest, NotepadReadsAndWritesUpToTheEndOfTheFile) {
    use(m_first);
    uint32_t fileSize = 0;
    uint32_t policy = 0;
    // The value 18 goes in the argument that the old-device test fills from GetCardVer. On this
    // card the notepad file is 65280 bytes and its policy starts at 1.
    ASSERT_EQ(GetNoteInf(&fileSize, &policy, 18, 0), 0u);
    EXPECT_EQ(fileSize, 65280u);
    EXPECT_EQ(policy, 1u);

    // The test pattern is i * 7 wrapped to a byte, so for example i = 40 stores 280 - 256 = 24.
    std::vector<uint8_t> tail(300);
    for (size_t i = 0; i < tail.size(); ++i) {
        tail[i] = static_cast<uint8_t>(i * 7);
    }
    // The write ends exactly at the file end, at offset 65280 - 300 = 64980. Reading 600 bytes
    // from the same offset is clipped to the 300 bytes that remain.
    ASSERT_EQ(WriteNote(tail.data(), 300, fileSize - 300, 0), 0u);
    std::vector<uint8_t> read(600);
    uint32_t size = 600;
    ASSERT_EQ(ReadNote(read.data(), &size, fileSize - 300), 0u);
    ASSERT_EQ(size, 300u);
    read.resize(size);
    EXPECT_EQ(read, tail);

    ASSERT_EQ(ClearNote(18), 0u);
    // ChangeNotePolicy is refused with AccessDenied while only the PIN is presented. It succeeds
    // after VerifyPUK and moves the policy from 1 to 2.
    EXPECT_EQ(ChangeNotePolicy(18), code::AccessDenied) << "switching the policy takes the PUK";
    ASSERT_EQ(VerifyPUK(text(kPuk).c_str()), 0u);
    ASSERT_EQ(ChangeNotePolicy(18), 0u);
    ASSERT_EQ(GetNoteInf(&fileSize, &policy, 18, 0), 0u);
    EXPECT_EQ(policy, 2u);
}

TEST_F(DeviceFlowTest, OldDeviceGetsItsTrackingBufferAndANotepad) {
    devicesim::CardOptions options = testsupport::defaultCardOptions(3);
    // The card is built as version 3 and connected without the PIN, so the PIN is presented below
    // with 1 as the second argument.
    options.version = 3;
    devicesim::VirtualCard oldCard(options);
    use(oldCard, false);
    ASSERT_EQ(VerifyPIN(text(kPin).c_str(), 1), 0u);
    ASSERT_EQ(RepareTracBuf(), 0u);
    ASSERT_EQ(CreateNote(), 0u);
    uint32_t version = 0;
    ASSERT_EQ(GetCardVer(&version), 0u);
    // After RepareTracBuf and CreateNote, the card reports version 4 instead of the 3 it was built
    // with, and passing that version to GetNoteInf finds the same 65280-byte notepad.
    EXPECT_EQ(version, 4u);
    uint32_t size = 0;
    uint32_t policy = 0;
    ASSERT_EQ(GetNoteInf(&size, &policy, version, 0), 0u);
    EXPECT_EQ(size, 65280u);
    EXPECT_EQ(policy, 1u);
}

TEST_F(DeviceFlowTest, DuplicateTextCarriesTheDsKeyToTheSecondDevice) {
    use(m_first);
    const std::string cipher = encryptMessage("только для себя", ModeDs, "фраза");
    uint32_t size = 0;
    // Exporting the duplicate takes the PUK. It follows the usual size-query-then-fill pattern,
    // and the text stays NUL-terminated for SetDublData.
    ASSERT_EQ(GetDublData(text(kPuk).c_str(), nullptr, &size), 0u);
    std::string duplicate(size, '\0');
    ASSERT_EQ(GetDublData(text(kPuk).c_str(), duplicate.data(), &size), 0u);

    use(m_second);
    std::string message;
    // Before the import, the second card refuses the first card's ModeDs cipher with
    // DecryptionRefused.
    EXPECT_EQ(decryptMessage(cipher, message, ModeDs, "фраза"), code::DecryptionRefused);
    ASSERT_EQ(SetDublData(text(kPuk).c_str(), duplicate.c_str()), 0u);
    // The test reconnects and presents the PIN again after SetDublData and before decrypting.
    use(m_second);
    ASSERT_EQ(decryptMessage(cipher, message, ModeDs, "фраза"), 0u);
    EXPECT_EQ(message, "только для себя");
}

TEST_F(DeviceFlowTest, OneKeyBlobGivesBothDevicesTheSameSharedKeys) {
    use(m_first);
    // This message is encrypted with the first card's keys from before the change, so the second
    // card never shares the key that "before" needs.
    const std::string before = encryptMessage("до смены ключей", ModeTt, "общая");
    uint32_t size = 0;
    ASSERT_EQ(GetKeys(nullptr, &size), 0u);
    std::vector<uint8_t> blob(size);
    ASSERT_EQ(GetKeys(blob.data(), &size), 0u);
    // The first card installs the blob it has just read, so both cards can end up with keys from
    // the same 160 bytes.
    ASSERT_EQ(ChangeKeys(blob.data(), size, text(kKeyChangePassword).c_str()), 0u);
    const std::string after = encryptMessage("после смены ключей", ModeTt, "общая");

    use(m_second);
    std::string message;
    EXPECT_EQ(decryptMessage(before, message, ModeTt, "общая"), code::DecryptionRefused);
    // A wrong key-change password answers with a code above WrongSecretBase, as wrong secrets do.
    // The right password then installs the blob.
    EXPECT_GT(ChangeKeys(blob.data(), size, "wrong password"), code::WrongSecretBase);
    ASSERT_EQ(ChangeKeys(blob.data(), size, text(kKeyChangePassword).c_str()), 0u);
    ASSERT_EQ(decryptMessage(after, message, ModeTt, "общая"), 0u);
    EXPECT_EQ(message, "после смены ключей");
}

}  // namespace
}  // namespace virel::card::test
