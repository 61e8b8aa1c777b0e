// SPDX-License-Identifier: GPL-3.0-or-later
// The group operations and the request, invitation and acceptance exchange between two virtual devices on the rig,
// and group mode texts and files read on both sides afterwards.

#include <QFileInfo>
#include <QRegularExpression>

#include "card_utils/connection_flow.h"
#include "card_utils/group_list.h"
#include "copy_text/copy_text.h"
#include "copy_text/copy_text_platform_interface.h"
#include "device_rig.h"
#include "groups/group_operations.h"
#include "main_page/file_operation.h"
#include "main_page/mode_args.h"

namespace {

const QString secondDeviceSerial = QStringLiteral("56524C00000002");
// Result messages are this note followed by the copied text; the first test compares them in that
// form.
const QString requestNote = QStringLiteral(
    "Нижеприведенные данные необходимо отправить Администратору группы, в которую Вы хотите вступить. Данные "
    "автоматически скопированы в буфер обмена. \r\n\r\nДанные для отправки:\r\n");
const QString invitationNote = QStringLiteral(
    "Нижеприведенные данные необходимо отправить пользователю, приславшему запрос на вступление в группу. Данные "
    "автоматически скопированы в буфер обмена. \r\n\r\nДанные для отправки:\r\n");
const QString team = QStringLiteral("team");
const QString teamPhrase = QStringLiteral("командная фраза");
constexpr int gr = 3;

// Compared by title and text; PrintTo lets gtest print both when an expectation fails.
struct Message {
    QString title;
    QString text;
    bool operator==(const Message& other) const { return title == other.title && text == other.text; }
};
void PrintTo(const Message& message, std::ostream* out) {
    *out << message.title.toStdString() << ": " << message.text.toStdString();
}

// Scripted prompts; the result and error messages, whose texts carry what the device made, are recorded instead.
class ExchangeInteraction : public ScriptedInteraction {
public:
    // Messages that carry a cancel label are questions and go to the scripted queue. The others
    // are results or errors: each is recorded, answered with OK, and must not appear while
    // progress is open.
    QString showMessage(const QString& title, const QString& text, const QString& okLabel,
                        const QString& cancelLabel) override {
        if (!cancelLabel.isEmpty()) return ScriptedInteraction::showMessage(title, text, okLabel, cancelLabel);
        EXPECT_FALSE(progressOpen()) << "the progress closes before a result is shown";
        messages.append({title, text});
        return answerOk;
    }
    QList<Message> messages;
};

// Each copied text is appended to the fixture's list; m_copied is declared before m_clipboard, so
// the list exists when this is built.
class RecordingClipboard : public CopyTextPlatform {
public:
    explicit RecordingClipboard(QStringList& copied) : m_copied(copied) {}
    void setCopyText(const QString& text) override { m_copied.append(text); }

private:
    QStringList& m_copied;
};

// Builds an expected list from name and admin-flag pairs, with names read as UTF-8.
QList<GroupRecord> records(std::initializer_list<std::pair<const char*, bool>> groups) {
    QList<GroupRecord> list;
    for (const auto& [name, admin] : groups) list.append(GroupRecord{QString::fromUtf8(name), admin});
    return list;
}

// Order matters: both lists must match position by position in name and admin flag.
bool sameGroups(const QList<GroupRecord>& left, const QList<GroupRecord>& right) {
    if (left.size() != right.size()) return false;
    for (int index = 0; index < left.size(); ++index) {
        if (left[index].groupName != right[index].groupName || left[index].isAdmin != right[index].isAdmin)
            return false;
    }
    return true;
}

class GroupExchangeTest : public FreshDeviceRigTest {
protected:
    // Puts the device (1 or 2) in the reader instead of the other one. Its PIN is not cached: the next operation
    // asks for it, and the list read from the other device is dropped.
    void attach(unsigned device) {
        rig().remove(device == 1 ? 2 : 1);
        rig().insert(device);
        m_dialogs.expectPasswordPrompt(PasMode::ModePIN, {testPin});
    }

    // What the device itself lists now, read past the cache.
    QList<GroupRecord> deviceGroups() {
        QList<GroupRecord> fresh;
        CardContext context{m_dialogs, m_dialogs, m_reader, fresh, [](int) {}};
        GetGroupList(context);
        return fresh;
    }

    bool change(GroupChangeMode mode, int position, const QString& groupName, const QString& name = {},
                const QString& passPhrase = {}) {
        return changeGroup(m_card, GroupChange{mode, position, groupName, name, SecretText(passPhrase)});
    }

    // The request or invitation that the device made; empty after a failure.
    QString exchange(GroupInviteMode mode, const QString& groupName, const QString& passPhrase,
                     const QString& data = {}) {
        // Returns the newest copied text if this call copied one, "accepted" when it succeeded
        // without copying anything (an acceptance), and empty on failure.
        const qsizetype copiedBefore = m_copied.size();
        if (!createInvite(m_card, m_clipboard, GroupInvite{mode, groupName, SecretText(passPhrase), data})) return {};
        return m_copied.size() > copiedBefore ? m_copied.last() : QStringLiteral("accepted");
    }

    QString request(const QString& passPhrase) { return exchange(GroupInviteMode::createRequest, {}, passPhrase); }
    QString invite(const QString& groupName, const QString& requestText) {
        return exchange(GroupInviteMode::acceptRequest, groupName, {}, requestText);
    }
    bool accept(const QString& name, const QString& passPhrase, const QString& invitation) {
        return !exchange(GroupInviteMode::acceptInvite, name, passPhrase, invitation).isEmpty();
    }

    // B joins A's group "team" under the local name: request on B, invitation on A, acceptance on B. Leaves B in the
    // reader.
    void join(const QString& localName, const QString& passPhrase) {
        attach(2);
        const QString requestText = request(passPhrase);
        ASSERT_FALSE(requestText.isEmpty());
        attach(1);
        const QString invitation = invite(team, requestText);
        ASSERT_FALSE(invitation.isEmpty());
        attach(2);
        ASSERT_TRUE(accept(localName, passPhrase, invitation));
    }

    // The reader is disconnected after each use, so the next operation reconnects and sees
    // whichever device is attached by then.
    QString encryptText(const QString& group, const QString& text) {
        EXPECT_TRUE(checkAndReconnectReader(m_card));
        const QString cipher = m_reader.readerEncryptMes(text, gr, {}, group);
        m_reader.readerDisconnect();
        return cipher;
    }
    QString decryptText(const QString& group, const QString& cipher) {
        EXPECT_TRUE(checkAndReconnectReader(m_card));
        const QString plain = m_reader.readerDecryptMes(cipher, gr, {}, group);
        m_reader.readerDisconnect();
        return plain;
    }

    // The job takes the source's size from the file on disk; its last field is true only when
    // encrypting.
    bool runFile(EncOperation operation, const QString& group, const QString& source, const QString& output) {
        FilePipeline pipeline;
        const FileJob job{operation,
                          source,
                          QFileInfo(source).size(),
                          output,
                          mapWorkMode(WorkMode::ModeGR, {}, group),
                          operation == EncOperation::OpEncrypt};
        return runFileJob(m_card, job, pipeline);
    }

    ExchangeInteraction m_dialogs;
    QStringList m_copied;
    CopyText m_clipboard{std::make_unique<RecordingClipboard>(m_copied)};
    CardContext m_card{m_dialogs, m_dialogs, m_reader, m_groups, [](int) {}};
};

// A creates "team", B requests to join, A invites and B accepts under the local name "команда".
// Then texts and files go both ways.
TEST_F(GroupExchangeTest, AJoinedDeviceReadsWhatTheGroupEncryptsBothWays) {
    GetGroupList(m_card);
    ASSERT_TRUE(change(GroupChangeMode::createGroup, -1, {}, team, teamPhrase));
    const auto onA = records({{"grp", true}, {"other", true}, {"team", true}});
    EXPECT_TRUE(sameGroups(m_groups, onA)) << "a new group is listed last, administered here";
    EXPECT_TRUE(sameGroups(deviceGroups(), onA));

    attach(2);
    const QString requestText = request(teamPhrase);
    ASSERT_FALSE(requestText.isEmpty());
    // Attaching another device dropped the cached list.
    EXPECT_TRUE(m_groups.isEmpty()) << "the list of the other device is gone";
    attach(1);
    GetGroupList(m_card);
    // Pasted from a mail: line breaks and spaces around it.
    const QString invitation = invite(team, QStringLiteral(" \r\n") + requestText + QStringLiteral("\n\t"));
    ASSERT_FALSE(invitation.isEmpty());
    EXPECT_TRUE(sameGroups(m_groups, onA)) << "an invitation leaves the list alone";
    attach(2);
    GetGroupList(m_card);
    ASSERT_TRUE(accept(QStringLiteral("команда"), teamPhrase, invitation));
    const auto onB = records({{"команда", false}});
    EXPECT_TRUE(sameGroups(m_groups, onB)) << "a joined group is listed last, not administered";
    EXPECT_TRUE(sameGroups(deviceGroups(), onB));

    EXPECT_EQ(m_copied, (QStringList{requestText, invitation}));
    const QList<Message> expected{{QStringLiteral("Сообщение"), requestNote + requestText},
                                  {QStringLiteral("Сообщение"), invitationNote + invitation}};
    EXPECT_EQ(m_dialogs.messages, expected);
    // Each exchanged text consists only of uppercase hex digit pairs.
    for (const QString& text : {requestText, invitation})
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^([0-9A-F]{2})+$")).match(text).hasMatch())
            << text.toStdString();

    // B to A, then A to B: a text and a file each way; each starts where the last one ended.
    const QString message = QStringLiteral("Всем участникам");
    const QByteArray content = randomBytes(5000);
    writeFile(path(QStringLiteral("plain.bin")), content);
    // Each pass ends with `to` attached, which is the next pass's `from`: after the acceptance
    // device 2 is attached, 2 to 1 ends on 1, and 1 to 2 then starts there.
    for (const auto& [from, to, fromName, toName] :
         {std::tuple{2u, 1u, QStringLiteral("команда"), team}, std::tuple{1u, 2u, team, QStringLiteral("команда")}}) {
        SCOPED_TRACE(from);
        const QString encrypted = path(QStringLiteral("from%1.vnx").arg(from));
        const QString decrypted = path(QStringLiteral("to%1.bin").arg(to));
        const QString cipher = encryptText(fromName, message);
        ASSERT_FALSE(cipher.isEmpty());
        ASSERT_TRUE(runFile(EncOperation::OpEncrypt, fromName, path(QStringLiteral("plain.bin")), encrypted));
        attach(to);
        EXPECT_EQ(decryptText(toName, cipher), message);
        ASSERT_TRUE(runFile(EncOperation::OpDecrypt, toName, encrypted, decrypted));
        EXPECT_EQ(readFile(decrypted), content);
    }
    m_dialogs.expectAllShown();
}

// A's invitation made for A's own request cannot be accepted on B. Both refusals show the same
// decrypt error, copy nothing and add no group. The valid invitation still works afterwards.
TEST_F(GroupExchangeTest, AWrongPassPhraseOrAnotherDevicesInvitationIsRefusedAndChangesNothing) {
    ASSERT_TRUE(change(GroupChangeMode::createGroup, -1, {}, team, teamPhrase));
    // A's own request: its invitation is for A, not for B.
    const QString foreignInvitation = invite(team, request(teamPhrase));
    ASSERT_FALSE(foreignInvitation.isEmpty());
    attach(2);
    const QString requestText = request(teamPhrase);
    attach(1);
    const QString invitation = invite(team, requestText);
    ASSERT_FALSE(invitation.isEmpty());

    attach(2);
    GetGroupList(m_card);
    m_dialogs.messages.clear();
    const qsizetype copied = m_copied.size();
    EXPECT_FALSE(accept(team, QStringLiteral("чужая фраза"), invitation));
    EXPECT_FALSE(accept(team, teamPhrase, foreignInvitation));
    EXPECT_EQ(m_copied.size(), copied);
    ASSERT_EQ(m_dialogs.messages.size(), 2);
    for (const Message& shown : m_dialogs.messages) {
        EXPECT_EQ(shown.title, QStringLiteral("Ошибка"));
        EXPECT_EQ(shown.text, QStringLiteral("Ошибка: Невозможно расшифровать данные. Возможно неверная парольная "
                                             "фраза/неверная группа/не тот носитель Вирел."));
    }
    EXPECT_TRUE(m_groups.isEmpty());
    EXPECT_TRUE(deviceGroups().isEmpty());

    EXPECT_TRUE(accept(team, teamPhrase, invitation)) << "the refusals spent nothing";
    m_dialogs.expectAllShown();
}

TEST_F(GroupExchangeTest, RenameChangeOfPassPhraseAndDeleteFollowTheDevice) {
    GetGroupList(m_card);
    ASSERT_TRUE(change(GroupChangeMode::renameGroup, 0, testGroup, QStringLiteral("переименована")));
    const auto renamed = records({{"переименована", true}, {"other", true}});
    EXPECT_TRUE(sameGroups(m_groups, renamed)) << "renamed in place";
    EXPECT_TRUE(sameGroups(deviceGroups(), renamed));

    const QString newPhrase = QStringLiteral("новая фраза");
    ASSERT_TRUE(change(GroupChangeMode::changePasGroup, 1, otherGroup, {}, newPhrase));
    EXPECT_TRUE(sameGroups(m_groups, renamed));

    // Invitations made after the change carry the new pass phrase only.
    attach(2);
    // This request carries the phrase from before the change, and the invitation for it is made
    // after the change, so accepting it must fail.
    const QString oldRequest = request(otherGroup + QStringLiteral(" pass"));
    attach(1);
    const QString oldInvitation = invite(otherGroup, oldRequest);
    attach(2);
    EXPECT_FALSE(accept(otherGroup, otherGroup + QStringLiteral(" pass"), oldInvitation));
    const QString newRequest = request(newPhrase);
    attach(1);
    const QString newInvitation = invite(otherGroup, newRequest);
    attach(2);
    EXPECT_TRUE(accept(otherGroup, newPhrase, newInvitation));

    attach(1);
    GetGroupList(m_card);
    m_dialogs.messages.clear();
    // The name is not on the device, so the delete is refused with the device's error and the list
    // stays as it was.
    EXPECT_FALSE(change(GroupChangeMode::deleteGroup, 1, QStringLiteral("нет такой")));
    EXPECT_TRUE(sameGroups(m_groups, renamed)) << "a refused change leaves the list alone";
    const QList<Message> refused{
        {QStringLiteral("Ошибка"), QStringLiteral("Ошибка: Группа с данным именем не найдена на устройстве.")}};
    EXPECT_EQ(m_dialogs.messages, refused);
    // Deleting position 1 removes the group whose pass phrase was changed, and the renamed group
    // remains.
    ASSERT_TRUE(change(GroupChangeMode::deleteGroup, 1, otherGroup));
    const auto deleted = records({{"переименована", true}});
    EXPECT_TRUE(sameGroups(m_groups, deleted));
    EXPECT_TRUE(sameGroups(deviceGroups(), deleted));
    m_dialogs.expectAllShown();
}

TEST_F(GroupExchangeTest, ARequestTheDeviceRefusesShowsItsErrorAndCopiesNothing) {
    // Longer than the device takes; the dialog would not let it through.
    EXPECT_TRUE(request(QString(64, QLatin1Char('p'))).isEmpty());
    EXPECT_TRUE(m_copied.isEmpty());
    const QList<Message> refused{
        {QStringLiteral("Ошибка"), QStringLiteral("Ошибка: Введённые данные имеют неверный формат.")}};
    EXPECT_EQ(m_dialogs.messages, refused);
    // Progress is closed after the refusal too.
    EXPECT_FALSE(m_dialogs.progressOpen());
}

}  // namespace
