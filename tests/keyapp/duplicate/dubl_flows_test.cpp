// SPDX-License-Identifier: GPL-3.0-or-later
// The duplicate and backup flows' dialogs against a stand-in device: the connection prompts and their limit, what
// is shown, the clipboard, the group list cache, the backup file checks that come before any device, and the backup
// group that a failed backup must not leave behind.

#include "duplicate/dubl_flows.h"

#include <QDir>
#include <QTemporaryDir>

#include "base/app_dir.h"
#include "device_fixture.h"
#include "duplicate/dubl_actions.h"
#include "expected_texts.h"
#include "scripted_platform.h"

namespace {

// Prompt that asks for only the reserve device, the one the backup is written to; the cancelled
// text below is the error every aborted flow ends with.
const QString reservePrompt = QStringLiteral(
    "Подключите только резервное устройство ВИРЕЛ, на которое будет записываться резервная копия. Другие ВИРЕЛ надо "
    "отключить.");
const QString cancelled = QStringLiteral("Действие отменено");

class DublFlowsTest : public DeviceFixture {
protected:
    // One cached group is preloaded so that a test can see whether a flow drops the group list
    // cache.
    DublFlowsTest() { m_groups.append(GroupRecord{QStringLiteral("cached"), false}); }

    ScriptedPlatform m_platform;
    QStringList m_clipboard;
    // The notepad read and write both report 0 and touch no bytes, the clipboard only records the
    // texts it is given, and pauses go to the fixture's m_pauses.
    DublContext m_dubl{m_ui,
                       m_platform,
                       &m_messenger,
                       m_groups,
                       {[](QByteArray&, ReaderConnection&) { return int64_t{0}; },
                        [](const QByteArray&, ReaderConnection&) { return int64_t{0}; }},
                       [this](const QString& text) { m_clipboard << text; },
                       {},
                       [this](int ms) { m_pauses.push_back(ms); }};
};

// The request the device returns, "0AB1C2", goes to the clipboard and ends the second message;
// exactly one progress is shown and then closed.
TEST_F(DublFlowsTest, TheRequestGoesToTheClipboardAndIsShown) {
    m_device.overrideReply("CreateRequestForGroup", hostkit::EncodableValue(std::string("0AB1C2")));
    m_ui.expectMessage(titleMessage, reservePrompt)
        .expectMessage(titleMessage,
                       QStringLiteral("Нижеприведенные данные необходимо ввести в форму при формировании файла для "
                                      "резервирования. Данные автоматически скопированы в буфер обмена. "
                                      "\r\n\r\nДанные для отправки:\r\n0AB1C2"));
    EXPECT_TRUE(callCreateDublRequest(m_dubl, SecretText(QStringLiteral("фраза")), SecretText(testPin)));
    m_ui.expectAllShown();
    EXPECT_EQ(m_clipboard, QStringList{QStringLiteral("0AB1C2")});
    EXPECT_EQ(m_ui.shownOfKind(QStringLiteral("progress")).size(), 1);
    EXPECT_FALSE(m_ui.progressOpen());
    // Connecting the reserve device clears the cached group list, and the reader's current card
    // stays empty because the flow connects through a client of its own.
    EXPECT_TRUE(m_groups.isEmpty()) << "another device was connected: the group list cache goes";
    EXPECT_TRUE(m_reader.current_card_sn.isEmpty()) << "the application's own client is not used";
}

// PIN "0000" is not the test PIN, so the device's wrong-password text with its remaining attempts
// is shown; the request is never asked for, yet the group cache is still cleared.
TEST_F(DublFlowsTest, AWrongPinFailsWithTheDeviceTextAndClosesTheProgress) {
    m_ui.expectMessage(titleMessage, reservePrompt)
        .expectMessage(titleError, QStringLiteral("Не удалось сформировать запрос на резервирование! Ошибка: Неверный "
                                                  "пароль. Осталось попыток:  2"));
    EXPECT_FALSE(
        callCreateDublRequest(m_dubl, SecretText(QStringLiteral("фраза")), SecretText(QStringLiteral("0000"))));
    m_ui.expectAllShown();
    EXPECT_FALSE(m_ui.progressOpen());
    EXPECT_EQ(m_device.count("CreateRequestForGroup"), 0);
    EXPECT_TRUE(m_groups.isEmpty());
}

// All 20 connects fail with 127: the plain prompt comes first, then 19 prompts that start with the
// device-busy line, and after the 20th failure the flow ends as a cancel.
TEST_F(DublFlowsTest, TwentyFailedConnectionsEndAsACancelThatTellsWhy) {
    m_device.failConnects(127, 20);
    m_ui.expectMessage(titleMessage, reservePrompt);
    for (int retry = 1; retry < 20; ++retry)
        m_ui.expectMessage(titleMessage,
                           QStringLiteral("ВИРЕЛ занят другой программой: закройте её.\r\n") + reservePrompt);
    m_ui.expectMessage(titleError, cancelled);
    EXPECT_FALSE(callCreateDublRequest(m_dubl, SecretText(QStringLiteral("фраза")), SecretText(testPin)));
    m_ui.expectAllShown();
    // 1 + 19 prompts match the 20 Connect calls; VerifyPIN and any progress are never reached.
    EXPECT_EQ(m_device.count("Connect"), 20);
    EXPECT_EQ(m_device.count("VerifyPIN"), 0);
    EXPECT_TRUE(m_ui.shownOfKind(QStringLiteral("progress")).isEmpty());
    EXPECT_EQ(m_dubl.lastReportedFailure, 127) << "the kind of failure outlives the flow's client";
}

// Two devices fail CheckOneVirel once, and the prompt repeats with the "several devices or none"
// line; cancelling it ends with the cancelled error, and nothing is connected.
TEST_F(DublFlowsTest, NoneOrTwoDevicesAskAgainWithoutConnecting) {
    const QString oneOnly =
        QStringLiteral("Подключено несколько устройств ВИРЕЛ или ни одного: оставьте подключённым одно.\r\n");
    m_device.attach({cardWith(snA), cardWith(snB)});
    m_ui.expectMessage(titleMessage, reservePrompt)
        .expectMessage(titleMessage, oneOnly + reservePrompt, Interaction::answerCancel)
        .expectMessage(titleError, cancelled);
    EXPECT_FALSE(callCreateDublRequest(m_dubl, SecretText(QStringLiteral("фраза")), SecretText(testPin)));
    m_ui.expectAllShown();
    EXPECT_EQ(m_device.count("Connect"), 0);
    EXPECT_EQ(m_device.count("CheckOneVirel"), 1);
}

// When CheckOneVirel answers false and ListDevices answers 127, the repeated prompt uses the
// device-busy line instead of the one-device line, and 127 is kept as the last failure.
TEST_F(DublFlowsTest, ATokenThatCannotBeCountedForAnotherProgramIsToldAsBusy) {
    m_device.overrideReply("CheckOneVirel", hostkit::EncodableValue(false));
    m_device.overrideReply("ListDevices", hostkit::EncodableValue(int32_t{127}));
    m_ui.expectMessage(titleMessage, reservePrompt)
        .expectMessage(titleMessage, QStringLiteral("ВИРЕЛ занят другой программой: закройте её.\r\n") + reservePrompt,
                       Interaction::answerCancel)
        .expectMessage(titleError, cancelled);
    EXPECT_FALSE(callCreateDublRequest(m_dubl, SecretText(QStringLiteral("фраза")), SecretText(testPin)));
    m_ui.expectAllShown();
    EXPECT_EQ(m_device.count("Connect"), 0);
    EXPECT_EQ(m_dubl.lastReportedFailure, 127);
}

// The duplicate flow first asks for only the main device; cancelling that prompt ends the flow as
// a cancel.
TEST_F(DublFlowsTest, ACancelledPromptIsACancelAtEveryStep) {
    const QString duplicatePrompt = QStringLiteral(
        "Подключите только основное устройство ВИРЕЛ, с которого будет делаться дублирование. Другие ВИРЕЛ надо "
        "отключить.");
    m_ui.expectMessage(titleMessage, duplicatePrompt, Interaction::answerCancel).expectMessage(titleError, cancelled);
    EXPECT_FALSE(
        DublCardButPress(m_dubl, SecretText(testPuk), SecretText(testPin), SecretText(testPuk), SecretText(testPin)));
    m_ui.expectAllShown();
    // Letting the token go again is all the cancelled flow may send.
    EXPECT_EQ(m_device.count("Disconnect"), static_cast<int>(m_device.calls().size())) << "nothing reached a device";
}

// Backup file checks: the first open dialog returns no file, which gives "no backup file
// selected", and the second returns a 35-byte file, which gives "incorrect backup file".
TEST_F(DublFlowsTest, ABackupFileIsCheckedBeforeAnyDevice) {
    QTemporaryDir dir;
    const QString shortFile = dir.filePath(QStringLiteral("short.backup"));
    QFile file(shortFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(35, '\x01'));
    file.close();
    m_platform.openAnswers = {std::nullopt, shortFile};
    m_ui.expectMessage(titleError, QStringLiteral("Не выбран файл с резервной копией"))
        .expectMessage(titleError, QStringLiteral("Некорректный файл с резервной копией"));
    EXPECT_FALSE(
        callPerformDubl(m_dubl, SecretText(QStringLiteral("фраза")), SecretText(testPuk), SecretText(testPin)));
    EXPECT_FALSE(
        callPerformDubl(m_dubl, SecretText(QStringLiteral("фраза")), SecretText(testPuk), SecretText(testPin)));
    m_ui.expectAllShown();
    const QString openTitle = QStringLiteral("Выберите файл с данными для резервной копии");
    // Both calls ask with the same dialog title and reach no device at all.
    EXPECT_EQ(m_platform.titles, QStringList({openTitle, openTitle}));
    EXPECT_TRUE(m_device.calls().empty());
}

// The wipe is decided by the target's real version, and the real version goes with it; the connection's assumed one
// does not.
TEST_F(DublFlowsTest, TheTargetsRealVersionDecidesTheWipe) {
    using hostkit::EncodableValue;
    // For each target version the main card is attached, its steps are made to succeed, and the
    // notepad write is made to fail with 1003, so the flow stops right after SetDublData.
    for (const int version : {17, 18}) {
        m_device.attach({cardWith(snA)});
        m_device.clearCalls();
        m_device.overrideReply("EncryptMes", EncodableValue(std::string("C1")));
        m_device.overrideReply("GetDublData", EncodableValue(std::string("01AA")));
        for (const char* method : {"VerifyPUK", "CleanCard", "SetDublData"})
            m_device.overrideReply(method, EncodableValue(int32_t{0}));
        FakeDevicePlugin::Card target = cardWith(snB);
        target.version = version;
        // Once the wait's text names the duplicate device, the target replaces the main card; the
        // wait always reports success.
        m_dubl.waitForDevice = [&](const QString& text, const std::function<std::optional<QString>()>&) {
            if (text.contains(QStringLiteral("дублем"))) m_device.attach({target});
            return true;
        };
        m_dubl.notepad = {[](QByteArray& bytes, ReaderConnection&) {
                              bytes = QByteArray::fromHex("F10001EE");
                              return int64_t{0};
                          },
                          [](const QByteArray&, ReaderConnection&) { return int64_t{1003}; }};
        m_ui.expectMessage(titleError, QStringLiteral("Не удалось скопировать Блокнот! (1003)"));
        EXPECT_FALSE(DublCardButPress(m_dubl, SecretText(testPuk), SecretText(testPin), SecretText(testPuk),
                                      SecretText(testPin)));
        m_ui.expectAllShown();

        // Only CleanCard calls are kept, each by its ver argument: version 17 should give [17] and
        // version 18 none.
        std::vector<int32_t> cleanedWith;
        for (const FakeDevicePlugin::Call& call : m_device.calls()) {
            if (call.method == "CleanCard") cleanedWith.push_back(std::get<int32_t>(call.arguments.at("ver")));
        }
        EXPECT_EQ(cleanedWith, version < 18 ? std::vector<int32_t>{version} : std::vector<int32_t>{})
            << "version " << version;
        EXPECT_EQ(m_device.count("SetDublData"), 1);
    }
}

// What the stand-in device says when it refuses a step.
const QString refusal = QStringLiteral("Ошибка: Введённые данные имеют неверный формат.");
// Message prefix for every backup-information failure; ownGroup is the group the main device
// already holds, and it must be the only group left afterwards.
const QString backupInfoFailed = QStringLiteral("Не удалось сформировать резервную информацию! ");
const std::string ownGroup = std::string("\x01") + "Отдел";

// The device answers the method so, and names the refusal.
void refuse(FakeDevicePlugin& device, const std::string& method, hostkit::EncodableValue answer) {
    // GetError returns the refusal, so the message shown ends with the device's own text.
    device.overrideReply(method, std::move(answer));
    device.overrideReply("GetError", hostkit::EncodableValue(refusal.toStdString()));
}

// Backup step 2 on a stand-in main device that holds a group of its own and answers every step, each test in a
// temporary directory of its own.
class BackupGroupCleanupTest : public DublFlowsTest {
protected:
    // TMPDIR is saved and pointed at the test's directory; every step of the main card succeeds,
    // and the invitation is invitationSize bytes written as 2 * invitationSize hex digits.
    BackupGroupCleanupTest() {
        m_savedTmpDir = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(m_temp.path()));
        FakeDevicePlugin::Card main = cardWith(snA);
        main.groups = {ownGroup};
        m_device.attach({main});
        m_device.overrideReply("VerifyPUK", hostkit::EncodableValue(int32_t{0}));
        m_device.overrideReply("GetDublData", hostkit::EncodableValue(std::string("01AA")));
        m_device.overrideReply("CreateInviteForGroup",
                               hostkit::EncodableValue(QByteArray(invitationSize, '\xA5').toHex().toStdString()));
        // Success, without a file: the flow's own append makes it.
        m_device.overrideReply("EncryptFile", hostkit::EncodableValue(int32_t{0}));
        // The notepad read gives four bytes, so a payload can be built unless a planted failure
        // replaces it.
        m_dubl.notepad.read = [](QByteArray& bytes, ReaderConnection&) {
            bytes = QByteArray::fromHex("F10001EE");
            return int64_t{0};
        };
    }
    // The working directory is deleted, and TMPDIR is restored; a null saved value means the
    // variable was unset before, so it is unset again instead of set empty.
    ~BackupGroupCleanupTest() override {
        deleteAppDir();
        if (m_savedTmpDir.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", m_savedTmpDir);
    }

    // Runs the step that accepts a request, with request "0AB1C2", and reports whether it
    // succeeded.
    bool saveBackup() {
        return callAcceptDublRequest(m_dubl, SecretText(QStringLiteral("фраза")), QStringLiteral("0AB1C2"),
                                     SecretText(testPuk), SecretText(testPin));
    }
    // Queues the prompt for only the main device and then the error with the given text.
    void expectFailureShown(const QString& text) {
        m_ui.expectMessage(titleMessage,
                           QStringLiteral("Подключите только основное устройство ВИРЕЛ, с которого будет делаться "
                                          "резервная копия. Другие ВИРЕЛ надо отключить."))
            .expectMessage(titleError, text);
    }

    QTemporaryDir m_temp;

private:
    QByteArray m_savedTmpDir;
};

// The name becomes the suffix of the test name through the name generator at the end of the
// instantiation.
struct PlantedFailure {
    const char* name;
    // Plants the failure (temp: the test's temporary directory) and answers the text the user is shown for it.
    std::function<QString(FakeDevicePlugin& device, DublContext& dubl, const QString& temp)> plant;
};

class BackupFailureTest : public BackupGroupCleanupTest, public ::testing::WithParamInterface<PlantedFailure> {};

// Each planted failure comes after the flow's one CreateGroup, and the card must end with only
// ownGroup, so the group the backup made is gone.
TEST_P(BackupFailureTest, TheUserSeesTheFailureAndTheMainDeviceKeepsNoBackupGroup) {
    expectFailureShown(GetParam().plant(m_device, m_dubl, m_temp.path()));
    EXPECT_FALSE(saveBackup());
    m_ui.expectAllShown();
    ASSERT_EQ(m_device.count("CreateGroup"), 1) << "the failure comes after the backup group was made";
    EXPECT_EQ(m_device.card(0).groups, std::vector<std::string>{ownGroup});
}

INSTANTIATE_TEST_SUITE_P(
    AfterTheBackupGroup, BackupFailureTest,
    ::testing::Values(
        PlantedFailure{"GarbledRequest",
                       [](FakeDevicePlugin& device, DublContext&, const QString&) {
                           refuse(device, "CreateInviteForGroup", hostkit::EncodableValue(std::string()));
                           return backupInfoFailed + refusal;
                       }},
        PlantedFailure{"ShortInvitation",
                       [](FakeDevicePlugin& device, DublContext&, const QString&) {
                           // 2 * (invitationSize - 1) hex digits decode to one byte short of an
                           // invitation, which is reported as a wrong invitation length.
                           device.overrideReply("CreateInviteForGroup",
                                                hostkit::EncodableValue(std::string(2 * (invitationSize - 1), 'A')));
                           return backupInfoFailed + QStringLiteral("неверная длина приглашения");
                       }},
        PlantedFailure{"UnreadableNotepad",
                       [](FakeDevicePlugin& device, DublContext& dubl, const QString&) {
                           device.overrideReply("GetError", hostkit::EncodableValue(refusal.toStdString()));
                           // A notepad read failing with 1001 is reported with the device's
                           // GetError text, not the code.
                           dubl.notepad.read = [](QByteArray&, ReaderConnection&) { return int64_t{1001}; };
                           return backupInfoFailed + refusal;
                       }},
        PlantedFailure{"NotepadTooLargeForTheFile",
                       [](FakeDevicePlugin&, DublContext& dubl, const QString&) {
                           dubl.notepad.read = [](QByteArray& bytes, ReaderConnection&) {
                               // 0x10000 bytes is one more than a two-byte length can count, so
                               // the payload cannot be built and the "does not fit in the backup
                               // file" text is shown.
                               bytes = QByteArray(0x10000, '\x01');
                               return int64_t{0};
                           };
                           return backupInfoFailed + QStringLiteral("данные не помещаются в файл резервной копии");
                       }},
        PlantedFailure{"EncryptionRefused",
                       [](FakeDevicePlugin& device, DublContext&, const QString&) {
                           refuse(device, "EncryptFile", hostkit::EncodableValue(int32_t{110}));
                           return backupInfoFailed + refusal;
                       }},
        PlantedFailure{"InvitationNotAppended",
                       [](FakeDevicePlugin&, DublContext& dubl, const QString& temp) {
                           // Once the working directory is there, a directory takes the backup file's place.
                           dubl.notepad.read = [](QByteArray&, ReaderConnection&) {
                               // A directory named like the backup file is made in the working
                               // directory, so the flow's append to that path fails.
                               QDir(getAppDir()).mkdir(QStringLiteral("virel_nx.backup"));
                               return int64_t{0};
                           };
                           // Opening a directory for append fails the same way, so its error
                           // string is the text the user is expected to see.
                           QFile directory(temp);
                           directory.open(QIODevice::Append);
                           return backupInfoFailed + directory.errorString();
                       }}),
    [](const ::testing::TestParamInfo<PlantedFailure>& info) { return std::string(info.param.name); });

// DeleteGroup fails with "gone", yet the user still sees the original failure and not the deletion
// error.
TEST_F(BackupGroupCleanupTest, AFailedDeletionLeavesTheFailureAsTheUserSeesIt) {
    refuse(m_device, "CreateInviteForGroup", hostkit::EncodableValue(std::string()));
    m_device.failWithError("DeleteGroup", "gone");
    expectFailureShown(backupInfoFailed + refusal);
    EXPECT_FALSE(saveBackup());
    m_ui.expectAllShown();
    const std::vector<std::string> methods = m_device.methods();
    // The search for DeleteGroup starts at CreateInviteForGroup, so a deletion counts only if it
    // was tried after the invitation failed.
    const auto invited = std::find(methods.begin(), methods.end(), "CreateInviteForGroup");
    EXPECT_NE(std::find(invited, methods.end(), "DeleteGroup"), methods.end()) << "the deletion was tried";
}

}  // namespace
