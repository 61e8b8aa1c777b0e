// SPDX-License-Identifier: GPL-3.0-or-later
// The direct duplicate and the backup between the rig's two devices, swapped as the prompts ask: what the copy
// holds, that the source stays as it was, and that the wrong device or a damaged file writes nothing.

#include "dubl_rig.h"

#include <QDir>
#include <QFile>

#include "base/app_dir.h"
#include "base/work_mode.h"
#include "duplicate/dubl_actions.h"
#include "expected_texts.h"

namespace {

const QString duplicateDone = QStringLiteral("Дублирование ВИРЕЛ успешно завершено");
const QString restoreDone = QStringLiteral("Резервирование ВИРЕЛ успешно завершено");
// Appended to the success text; "2 groups" matches the two test groups that device 1 carries.
const QString verifiedTwoGroups = QStringLiteral("\r\nПроверено: режим ДС и 2 группы расшифровываются на дубле");
// A restore writes a reserve device, which is no duplicate.
const QString verifiedTwoGroupsRestored =
    QStringLiteral("\r\nПроверено: режим ДС и 2 группы расшифровываются на резервном ВИРЕЛ");
// The flows append this to the target prompt; tests build the expected prompts from the two
// pieces.
const QString wipeWarning = QStringLiteral("Внимание! Вся предыдущая информация с данного ВИРЕЛ будет удалена!");
const QString mainForDuplicate = QStringLiteral(
    "Подключите только основное устройство ВИРЕЛ, с которого будет делаться дублирование. Другие ВИРЕЛ надо "
    "отключить.");
const QString duplicateTarget = QStringLiteral(
    "Подключите только устройство ВИРЕЛ, которое будет дублем основного. Другие ВИРЕЛ надо отключить.\r\n");

// Device 2's serial number as the duplicate prompts show it.
const QString secondSerial = QStringLiteral("56524C00000002");

// Hidden files are listed too, so any temporary file a flow leaves in the app directory makes the
// emptiness checks fail.
QStringList workingFiles() { return QDir(appDirPath()).entryList(QDir::Files | QDir::Hidden); }

// As AWrongSecretStopsBeforeAnythingIsWritten labels them, the second argument is the main
// device's PIN, the third the duplicate's PUK and the fourth the duplicate's PIN.
bool duplicate(DublContext& context) {
    return DublCardButPress(context, SecretText(testPuk), SecretText(testPin), SecretText(testPuk),
                            SecretText(testPin));
}

// A duplicate of the test groups' device that reports both groups checked.
void duplicateSucceeds(ScriptedInteraction& ui, DublContext& context) {
    // The success message is queued before the call, and expectAllShown afterwards checks that it
    // appeared.
    ui.expectMessage(titleMessage, duplicateDone + verifiedTwoGroups);
    EXPECT_TRUE(duplicate(context));
    ui.expectAllShown();
}

class DirectDuplicateTest : public DublRigTest {};

// With the default prompt handler the flow asks first for the main device and then for the target,
// which is device 2. Afterwards both devices are checked, so the copy matches and the source stays
// unchanged.
TEST_F(DirectDuplicateTest, TheDuplicateDecryptsWhatTheSourceMadeAndReadsItsNotepad) {
    storeNotepad(1);
    const SourceSamples samples = encryptSamples(1);
    duplicateSucceeds(m_ui, m_dubl);
    EXPECT_EQ(m_prompts, QStringList({mainForDuplicate, duplicateTarget + wipeWarning}));
    // The cache holds the "cached" entry put there by the constructor.
    EXPECT_TRUE(m_groups.isEmpty()) << "other devices were connected: the group list cache goes";

    expectDecrypts(2, samples);
    EXPECT_EQ(notepadOf(2), sampleTables());
    EXPECT_EQ(groupsOf(2), QStringList({testGroup, otherGroup}));
    // The source is as it was.
    expectDecrypts(1, samples);
    EXPECT_EQ(notepadOf(1), sampleTables());
    EXPECT_EQ(groupsOf(1), QStringList({testGroup, otherGroup}));
}

TEST_F(DirectDuplicateTest, ASourceWithoutNotepadIsDuplicatedWithoutOne) {
    // Only the target holds a notepad here; the source has none, and each keeps what it had.
    storeNotepad(2);
    const SourceSamples samples = encryptSamples(1);
    duplicateSucceeds(m_ui, m_dubl);
    expectDecrypts(2, samples);
    EXPECT_EQ(notepadOf(2), sampleTables()) << "a version 18 target is not wiped, and no notepad step runs";
    EXPECT_TRUE(notepadOf(1).isEmpty());
}

// At the target prompt both devices are left attached. The flow then prompts a third time with an
// error prefix, and that prompt matches neither branch, so the handler answers false and the
// action is cancelled.
TEST_F(DirectDuplicateTest, TwoAttachedDevicesAreNotTakenAndNothingIsWritten) {
    const SourceSamples samples = encryptSamples(1);
    m_onPrompt = [this](const QString& prompt) {
        if (asksForMainDevice(prompt))
            attach({1});
        else if (prompt.startsWith(duplicateTarget))
            attach({1, 2});
        else
            return false;
        return true;
    };
    m_ui.expectMessage(titleError, QStringLiteral("Действие отменено"));
    EXPECT_FALSE(duplicate(m_dubl));
    m_ui.expectAllShown();
    ASSERT_EQ(m_prompts.size(), 3);
    EXPECT_EQ(m_prompts.at(2),
              QStringLiteral("Подключено несколько устройств ВИРЕЛ или ни одного: оставьте подключённым одно.\r\n") +
                  duplicateTarget + wipeWarning);
    // Device 2 received no groups, so nothing was written.
    EXPECT_TRUE(groupsOf(2).isEmpty());
    EXPECT_EQ(groupsOf(1), QStringList({testGroup, otherGroup}));
    expectDecrypts(1, samples);
}

// A command line names the devices: a step takes its own while others are attached too, asks nothing while it is
// there, and asks for an absent one by its serial number.
TEST_F(DirectDuplicateTest, NamedDevicesAreTakenWhateverElseIsAttached) {
    const SourceSamples samples = encryptSamples(1);
    // Fixed serials make each step pick its device by number; deviceTaken records which serial
    // filled each role.
    m_dubl.wantedSerial = firstDeviceSerial;
    m_dubl.wantedTargetSerial = secondSerial;
    QList<QPair<DublRole, QString>> taken;
    m_dubl.deviceTaken = [&taken](DublRole role, const QString& serial) { taken.append({role, serial}); };
    // Every prompt attaches both devices, so only the serial can tell the flow which one to take.
    m_onPrompt = [this](const QString&) {
        attach({1, 2});
        return true;
    };
    duplicateSucceeds(m_ui, m_dubl);
    // Device 1 starts attached, so the source is found without a prompt; only the absent target is
    // asked for, by its serial.
    EXPECT_EQ(m_prompts, QStringList{QStringLiteral("Устройство ВИРЕЛ с серийным номером 56524C00000002 не "
                                                    "подключено.\r\n") +
                                     duplicateTarget + wipeWarning})
        << "only the absent target is asked for";
    EXPECT_EQ(taken, (QList<QPair<DublRole, QString>>{{DublRole::Source, firstDeviceSerial},
                                                      {DublRole::Target, secondSerial}}));
    expectDecrypts(2, samples);
    expectDecrypts(1, samples);
}

TEST_F(DirectDuplicateTest, TheSourceOfferedAsTargetIsRefusedAndKeepsEverything) {
    storeNotepad(1);
    const SourceSamples samples = encryptSamples(1);
    // The user leaves the main device attached when the duplicate is asked for, then attaches the right one.
    m_onPrompt = [this](const QString& prompt) {
        // The first target prompt equals duplicateTarget + wipeWarning exactly, so device 1 stays
        // attached. The refusal prompt has a prefix, fails that equality and brings device 2.
        attach({prompt == duplicateTarget + wipeWarning || asksForMainDevice(prompt) ? 1u : 2u});
        return true;
    };
    duplicateSucceeds(m_ui, m_dubl);
    ASSERT_EQ(m_prompts.size(), 3);
    EXPECT_EQ(m_prompts.at(2), QStringLiteral("Это то же самое устройство ВИРЕЛ, с которого делается копия. "
                                              "Подключите другое устройство.\r\n") +
                                   duplicateTarget + wipeWarning);
    expectDecrypts(1, samples);
    EXPECT_EQ(notepadOf(1), sampleTables());
    expectDecrypts(2, samples);
}

// Each call gets exactly one wrong secret, and the three error messages are queued in call order.
// The two wrong PINs go to different devices, and the expected text gives the same count for each.
TEST_F(DirectDuplicateTest, AWrongSecretStopsBeforeAnythingIsWritten) {
    const SourceSamples samples = encryptSamples(1);
    const QString wrong = QStringLiteral("0000");
    const QString triesLeft = QStringLiteral("Ошибка: Неверный пароль. Осталось попыток:  ");
    m_ui.expectMessage(titleError, QStringLiteral("Операция не выполнена! ") + triesLeft + "2")
        .expectMessage(titleError, QStringLiteral("Операция не выполнена! ") + triesLeft + "2")
        .expectMessage(titleError,
                       QStringLiteral("Не удалось предъявить PUK резервного устройства! ") + triesLeft + "4");
    EXPECT_FALSE(
        DublCardButPress(m_dubl, SecretText(testPuk), SecretText(wrong), SecretText(testPuk), SecretText(testPin)))
        << "the main device's PIN";
    EXPECT_FALSE(
        DublCardButPress(m_dubl, SecretText(testPuk), SecretText(testPin), SecretText(testPuk), SecretText(wrong)))
        << "the duplicate's PIN";
    EXPECT_FALSE(DublCardButPress(m_dubl, SecretText(testPuk), SecretText(testPin),
                                  SecretText(QStringLiteral("00000000")), SecretText(testPin)))
        << "the duplicate's PUK";
    m_ui.expectAllShown();
    // The duplicate still has no groups, and the source still decrypts everything.
    EXPECT_TRUE(groupsOf(2).isEmpty());
    expectDecrypts(1, samples);
}

// Devices before version 18 take the duplication data only after a wipe, which empties their notepad too.
class OldTargetTest : public DublRigTest {
protected:
    // The rig's simulator runs with version 17, which the last check reads back.
    std::vector<std::string> simulatorArguments() const override { return {"--version", "17"}; }
};

TEST_F(OldTargetTest, AVersion17TargetIsWipedBeforeItIsWritten) {
    // The target's own notepad is stored first, so the wipe shows as that notepad's absence
    // afterwards.
    storeNotepad(2);
    const SourceSamples samples = encryptSamples(1);
    duplicateSucceeds(m_ui, m_dubl);
    expectDecrypts(2, samples);
    EXPECT_TRUE(notepadOf(2).isEmpty()) << "the wipe took the target's own notepad";
    EXPECT_EQ(connectTo(2)->readerGetCardVer(), 17);
}

class BackupTest : public DublRigTest {
protected:
    // Backup step 2 on the main device; the file is saved where the platform answers.
    bool saveBackup(const QString& request, std::optional<QString> savePath) {
        // One queued answer; nullopt stands for a cancelled save dialog.
        m_platform.saveAnswers = {savePath};
        return callAcceptDublRequest(m_dubl, SecretText(backupPhrase), request, SecretText(testPuk),
                                     SecretText(testPin));
    }
    bool restore(const QString& file) {
        m_platform.openAnswers = {file};
        return callPerformDubl(m_dubl, SecretText(backupPhrase), SecretText(testPuk), SecretText(testPin));
    }
    // A backup file around a payload of the test's making, as the main device would encrypt it for the request.
    QString craftedBackup(const QString& request, const QByteArray& payload) {
        // The backup group is created on the main device only long enough to make the invitation
        // and encrypt the payload, then deleted. The invitation's hex is decoded and appended
        // after the encrypted file, where the restore looks for it.
        auto main = connectTo(1);
        // Result ignored: the group may not exist yet.
        main->readerDeleteGroup(backupGroupName);
        EXPECT_EQ(main->readerCreateGroup(backupGroupName, SecretText(backupPhrase)), 0);
        const QByteArray invitation =
            QByteArray::fromHex(main->readerCreateInviteForGroup(backupGroupName, request).toLatin1());
        // The counter gives each crafted file its own name.
        const QString file = path(QStringLiteral("crafted%1.backup").arg(++m_crafted));
        EXPECT_EQ(
            main->readerEncryptFile(payload, file, static_cast<int>(WorkMode::ModeGR), {}, backupGroupName, 0x301), 0);
        EXPECT_EQ(main->readerDeleteGroup(backupGroupName), 0);
        writeFile(file, readFile(file) + invitation);
        return file;
    }

    int m_crafted = 0;
};

// Step 1 runs on the reserve device and leaves its request in m_clipboard. Step 2 saves the backup
// from the main device. Step 3 restores it onto the reserve device, which default prompts attach
// as device 2.
TEST_F(BackupTest, ThreeStepsCarryKeysGroupsAndNotepadOntoTheReserveDevice) {
    storeNotepad(1);
    const SourceSamples samples = encryptSamples(1);
    const QString saved = path(QStringLiteral("saved.backup"));

    EXPECT_TRUE(callCreateDublRequest(m_dubl, SecretText(backupPhrase), SecretText(testPin)));
    ASSERT_EQ(m_clipboard.size(), 1);
    // Creating the request connected another device, so the group cache was dropped.
    EXPECT_TRUE(m_groups.isEmpty());
    EXPECT_TRUE(saveBackup(m_clipboard.first(), saved));
    EXPECT_EQ(m_platform.titles, QStringList{QStringLiteral("Сохранить резервную информацию в:")});
    EXPECT_TRUE(workingFiles().isEmpty()) << workingFiles().join(' ').toStdString();
    const QByteArray file = readFile(saved);
    // The file holds more than the trailing invitation plus 4 bytes.
    EXPECT_GT(file.size(), invitationSize + 4);

    m_ui.expectMessage(titleMessage, restoreDone + verifiedTwoGroupsRestored);
    EXPECT_TRUE(restore(saved));
    m_ui.expectAllShown();
    EXPECT_TRUE(workingFiles().isEmpty()) << workingFiles().join(' ').toStdString();

    expectDecrypts(2, samples);
    EXPECT_EQ(notepadOf(2), sampleTables());
    // The backup group exists only during the restore and is gone afterwards.
    EXPECT_EQ(groupsOf(2), QStringList({testGroup, otherGroup})) << "the backup group does not stay";
    expectDecrypts(1, samples);
    EXPECT_EQ(notepadOf(1), sampleTables());
    EXPECT_EQ(groupsOf(1), QStringList({testGroup, otherGroup}));
}

// The file does not name its source, and its invitation is outside the checksum: the invitation fits only the device
// that made the request, with that request's pass phrase, and only the device can tell. Whichever step it refuses,
// the message names the possible causes, not the device's status, and nothing is written.
TEST_F(BackupTest, AnInvitationTheDeviceRefusesNamesTheCausesAndWritesNothing) {
    // One valid backup made for the reserve device's request is then offered three ways, and each
    // must be refused with its listed reason.
    const SourceSamples samples = encryptSamples(1);
    const QString saved = path(QStringLiteral("saved.backup"));
    ASSERT_TRUE(saveBackup(requestFromReserve(), saved));
    const QByteArray whole = readFile(saved);
    const QString cannotDecrypt = QStringLiteral(
        "Ошибка: Невозможно расшифровать данные. Возможно неверная парольная "
        "фраза/неверная группа/не тот носитель Вирел.");
    QByteArray damagedTail = whole;
    // Flips a byte 5 from the end, inside the trailing invitation, which the checksum does not
    // cover.
    damagedTail[damagedTail.size() - 5] = static_cast<char>(damagedTail.at(damagedTail.size() - 5) ^ 0x55);
    const struct {
        const char* name;
        unsigned device;
        QByteArray bytes;
        QString passPhrase;
        QString why;
    } refused[] = {
        {"the main device offered as the reserve one", 1, whole, backupPhrase,
         QStringLiteral("Резервная копия сделана для другого устройства ВИРЕЛ, с другой парольной фразой, или файл "
                        "повреждён.")},
        {"a damaged invitation", 2, damagedTail, backupPhrase, cannotDecrypt},
        {"another pass phrase", 2, whole, QStringLiteral("другая фраза"), cannotDecrypt},
    };
    for (const auto& entry : refused) {
        // Only the entry's device is attached, whatever the prompt asks for.
        m_onPrompt = [this, device = entry.device](const QString&) {
            attach({device});
            return true;
        };
        // Each entry rewrites the same file and queues it as the next open answer.
        writeFile(saved, entry.bytes);
        m_platform.openAnswers = {saved};
        m_ui.expectMessage(titleError, QStringLiteral("Не удалось записать резервную информацию! ") + entry.why);
        EXPECT_FALSE(callPerformDubl(m_dubl, SecretText(entry.passPhrase), SecretText(testPuk), SecretText(testPin)))
            << entry.name;
        m_ui.expectAllShown();
        EXPECT_TRUE(workingFiles().isEmpty()) << entry.name;
    }
    // After all three refusals, device 1 is unchanged and device 2 holds no groups.
    expectDecrypts(1, samples);
    EXPECT_EQ(groupsOf(1), QStringList({testGroup, otherGroup}));
    EXPECT_TRUE(groupsOf(2).isEmpty());
}

TEST_F(BackupTest, ACancelledSaveLeavesNoFileAndAnExistingFileIsReplacedOnlyAfterAYes) {
    const QString request = requestFromReserve();
    m_ui.expectMessage(titleMessage, QStringLiteral("Действие отменено"));
    // A cancelled picker leaves no file behind, not even a partial one.
    EXPECT_FALSE(saveBackup(request, std::nullopt));
    EXPECT_TRUE(workingFiles().isEmpty());

    const QString existing = path(QStringLiteral("existing.backup"));
    writeFile(existing, "keep me");
    const QString question = QStringLiteral("Файл %1 уже существует. Заменить его?").arg(existing);
    // The replace question is answered with cancel, so the existing file must keep its content.
    m_ui.expectMessage(QStringLiteral("Предупреждение"), question, Interaction::answerCancel)
        .expectMessage(titleMessage, QStringLiteral("Действие отменено"));
    EXPECT_FALSE(saveBackup(request, existing));
    EXPECT_EQ(readFile(existing), "keep me");
    EXPECT_TRUE(workingFiles().isEmpty());

    // The default answer accepts the replacement.
    m_ui.expectMessage(QStringLiteral("Предупреждение"), question);
    EXPECT_TRUE(saveBackup(request, existing));
    m_ui.expectAllShown();
    EXPECT_GT(readFile(existing).size(), invitationSize);
    EXPECT_TRUE(workingFiles().isEmpty());
    // Exactly one file matches existing.backup*, so no sibling temporary or backup copy stays
    // beside the replaced file.
    EXPECT_EQ(QDir(path({})).entryList({QStringLiteral("existing.backup*")}, QDir::Files).size(), 1);
}

// Each failure of the save after the backup group was made, planted in the request, the main device's notepad or the
// working directory: the save fails with it, and the main device keeps its own groups only.
TEST_F(BackupTest, AFailedSaveLeavesNoBackupGroupOnTheMainDevice) {
    // AcceptDublRequest is called directly so the thrown DublFailure's text can be checked. Each
    // entry supplies the request, an optional plant and the notepad read routine, and each must
    // leave device 1 with its own two groups.
    const QString request = requestFromReserve();
    const QString infoFailed = QStringLiteral("Не удалось сформировать резервную информацию! ");
    // The real read routine, reused by entries that do not fake the notepad.
    const NotepadCopyRead readNotepad = notepadRoutines().read;
    const struct {
        const char* name;
        QString request;
        std::function<void()> plant;
        NotepadCopyRead readNotepad;
        // How the failure's text starts: where only the reason is given, what follows is the device's last error,
        // which is not this failure's.
        QString failure;
    } failures[] = {
        {"garbled request",
         QStringLiteral("это не запрос"),
         {},
         readNotepad,
         infoFailed + QStringLiteral("Ошибка: Введённые данные имеют неверный формат.")},
        {"request cut short",
         request.left(request.size() / 2),
         {},
         readNotepad,
         infoFailed + QStringLiteral("Ошибка: Введённые данные имеют неверный формат.")},
        {"notepad too large for the file",
         request,
         {},
         [](QByteArray& bytes, ReaderConnection&) {
             // A notepad of 0x10000 bytes that reports success, so only its size can fail the
             // save.
             bytes = QByteArray(0x10000, '\x01');
             return int64_t{0};
         },
         infoFailed + QStringLiteral("данные не помещаются в файл резервной копии")},
        {"backup file's place taken by a directory",
         request,
         {},
         [&readNotepad](QByteArray& bytes, ReaderConnection& client) {
             // A directory takes the backup file's name before the real notepad read runs.
             QDir(getAppDir()).mkdir(QStringLiteral("virel_nx.backup"));
             return readNotepad(bytes, client);
         },
         infoFailed},
        // Last: the notepad stays unreadable.
        {"notepad header's checksum broken", request, [this] { breakNotepadChecksum(1); }, readNotepad, infoFailed},
    };
    for (const auto& planted : failures) {
        SCOPED_TRACE(planted.name);
        if (planted.plant) planted.plant();
        // Set on every entry, so an earlier override does not carry over.
        m_dubl.notepad.read = planted.readNotepad;
        try {
            AcceptDublRequest(m_dubl, SecretText(backupPhrase), planted.request, SecretText(testPuk),
                              SecretText(testPin), false);
            // Reaching this line means nothing was thrown.
            ADD_FAILURE() << "the save went through";
        } catch (const DublFailure& failure) {
            // Only the start is compared; where only the reason is given, the device's last error
            // follows it.
            EXPECT_TRUE(failure.text().startsWith(planted.failure)) << failure.text().toStdString();
        }
        EXPECT_EQ(groupsOf(1), QStringList({testGroup, otherGroup}));
        EXPECT_TRUE(workingFiles().isEmpty()) << workingFiles().join(' ').toStdString();
        // As the save's dialog does after a failure.
        deleteAppDir();
    }
}

TEST_F(BackupTest, ADamagedBackupWritesNothing) {
    // Device 2's own DS-mode sample, checked at the end to show that no restore replaced its key.
    const QString reserveDs = connectTo(2)->readerEncryptMes(QStringLiteral("своё"), static_cast<int>(WorkMode::ModeDS),
                                                             SecretText(QStringLiteral("фраза")), {});
    const struct {
        const char* name;
        QByteArray payload;
    } damaged[] = {
        {"3 bytes", QByteArray::fromHex("000100")},
        {"D past the end", QByteArray::fromHex("0009AABB0000")},
        {"trailing bytes", QByteArray::fromHex("0001AA0001BBCC")},
    };
    for (const auto& entry : damaged) {
        // Each case uses a fresh request and a file crafted around its malformed payload, and the
        // restore must refuse it as an incorrect file.
        const QString file = craftedBackup(requestFromReserve(), entry.payload);
        m_ui.expectMessage(titleError, QStringLiteral("Некорректный файл с резервной копией"));
        EXPECT_FALSE(restore(file)) << entry.name;
        m_ui.expectAllShown();
        EXPECT_TRUE(workingFiles().isEmpty()) << entry.name;
        // The message lists device 2's groups, to show what was left behind.
        EXPECT_TRUE(groupsOf(2).isEmpty()) << entry.name << ": " << groupsOf(2).join(',').toStdString();
    }
    // A file damaged in transit, cut short or added to is known by its checksum, before the reserve device is asked
    // for anything: no PIN try, no backup group.
    m_clipboard.clear();
    EXPECT_TRUE(callCreateDublRequest(m_dubl, SecretText(backupPhrase), SecretText(testPin)));
    const QString saved = path(QStringLiteral("saved.backup"));
    ASSERT_TRUE(saveBackup(m_clipboard.first(), saved));
    const QByteArray whole = readFile(saved);
    // Returns a copy with one byte XOR 0x55; whole stays intact for the other cases.
    const auto flipped = [&whole](int at) {
        QByteArray bytes = whole;
        bytes[at] = static_cast<char>(bytes[at] ^ 0x55);
        return bytes;
    };
    const struct {
        const char* name;
        QByteArray bytes;
    } broken[] = {
        {"a byte of the stream header", flipped(40)},
        {"a byte of the cipher text", flipped(whole.size() - invitationSize - 10)},
        {"the checksum", flipped(whole.size() - invitationSize - 1)},
        {"one byte short", whole.left(whole.size() - 1)},
        {"half of it", whole.left(whole.size() / 2)},
        {"bytes added", whole + QByteArray(7, '\0')},
    };
    // Each broken file must be rejected as damaged or incomplete before the reserve device is
    // used.
    for (const auto& entry : broken) {
        writeFile(saved, entry.bytes);
        m_platform.openAnswers = {saved};
        m_ui.expectMessage(titleError, QStringLiteral("Файл резервной копии повреждён или неполон"));
        // With a wrong PIN: had the device been asked, its refusal would be the message.
        EXPECT_FALSE(
            callPerformDubl(m_dubl, SecretText(backupPhrase), SecretText(testPuk), SecretText(QStringLiteral("0000"))))
            << entry.name;
        m_ui.expectAllShown();
    }

    EXPECT_TRUE(groupsOf(2).isEmpty()) << "neither the backup group nor any other stayed: "
                                       << groupsOf(2).join(',').toStdString();
    // The reserve device still decrypts its own sample, so its DS key survived all the failed
    // restores.
    auto reserve = connectTo(2);
    EXPECT_EQ(reserve->readerDecryptMes(reserveDs, static_cast<int>(WorkMode::ModeDS),
                                        SecretText(QStringLiteral("фраза")), {}),
              QStringLiteral("своё"))
        << "the reserve device keeps its own DS key";
}

}  // namespace
