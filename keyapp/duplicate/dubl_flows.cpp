// SPDX-License-Identifier: GPL-3.0-or-later
#include "dubl_flows.h"

#include <QFile>
#include <QRandomGenerator>
#include <optional>

#include "backup_payload.h"
#include "base/app_dir.h"
#include "base/interaction.h"
#include "base/plural.h"
#include "base/result_codes.h"
#include "base/texts.h"
#include "base/work_mode.h"
#include "reader_connection/reader_connection.h"

namespace {

constexpr int connectAttempts = 20;
// The version the flows give a device once connected, so that the PIN travels the current way.
constexpr int64_t assumedVersion = 5;
// From this version on a device takes the duplication data without being wiped first.
constexpr int64_t firstVersionWithoutWipe = 18;
constexpr int backupFileFlags = 0x301;  // first and last chunk, fast mode: the payload goes in one piece
constexpr int probeBytes = 12;
const int dsMode = static_cast<int>(WorkMode::ModeDS);
const int groupMode = static_cast<int>(WorkMode::ModeGR);

const QString notDoneText = QStringLiteral("Операция не выполнена! ");
const QString backupInfoFailed = QStringLiteral("Не удалось сформировать резервную информацию! ");
const QString backupWriteFailed = QStringLiteral("Не удалось записать резервную информацию! ");
const QString reservePrompt = QStringLiteral(
    "Подключите только резервное устройство ВИРЕЛ, на которое будет записываться резервная копия. Другие ВИРЕЛ надо "
    "отключить.");
const QString wipeWarning = QStringLiteral("Внимание! Вся предыдущая информация с данного ВИРЕЛ будет удалена!");

[[noreturn]] void fail(const QString& text) { throw DublFailure(text); }

// A working file that holds plain device content: overwritten, then removed, on every way out.
class WorkingFile {
public:
    explicit WorkingFile(const QString& name) : m_path(getAppDir() + name) { remove(); }
    ~WorkingFile() {
        if (!m_kept) remove();
    }
    WorkingFile(const WorkingFile&) = delete;
    WorkingFile& operator=(const WorkingFile&) = delete;

    const QString& path() const { return m_path; }
    void keep() { m_kept = true; }
    void remove() {
        QFile file(m_path);
        if (file.exists() && file.open(QIODevice::ReadWrite)) {
            file.write(QByteArray(static_cast<int>(file.size()), '\0'));
            file.close();
        }
        QFile::remove(m_path);
    }

private:
    QString m_path;
    bool m_kept = false;
};

// One flow's own reader client and its progress dialog: whichever way the flow ends, the dialog is closed and the
// device let go.
class FlowSession {
public:
    explicit FlowSession(DublContext& context) : m_context(context), m_client(context.messenger, context.pause) {
        m_context.lastReportedFailure = 0;
    }
    ~FlowSession() {
        closeProgress();
        m_client.readerDisconnect();
        if (m_client.lastReportedFailure() != 0) m_context.lastReportedFailure = m_client.lastReportedFailure();
    }
    FlowSession(const FlowSession&) = delete;
    FlowSession& operator=(const FlowSession&) = delete;

    ReaderConnection& client() { return m_client; }

    void connect(DublRole role, const QString& prompt, const QString& wantedSerial, const QString& refusedSerial = {}) {
        m_client.keepToDevice(wantedSerial);
        if (!ConnectForDubl(m_context, m_client, prompt, false, refusedSerial)) fail(SharedText::actionCancelled);
        if (m_context.deviceTaken) m_context.deviceTaken(role, m_client.current_card_sn);
        m_context.ui.openProgress(SharedText::operationInProgress);
        m_progressOpen = true;
    }
    void closeProgress() {
        if (m_progressOpen) m_context.ui.closeProgress();
        m_progressOpen = false;
    }
    // Fails with the text followed by the client's error text.
    [[noreturn]] void failWithError(const QString& text) { fail(text + m_client.readerGetError()); }
    [[noreturn]] static void failWithCode(const QString& text, int64_t code) {
        fail(text + QString::number(code) + QStringLiteral(")"));
    }
    void verifyPin(const SecretText& pin) {
        if (m_client.readerVerifyPin(pin) != 0) failWithError(notDoneText);
    }

private:
    DublContext& m_context;
    ReaderConnection m_client;
    bool m_progressOpen = false;
};

// The backup group on the device behind a flow's client, from the moment the flow asks for it (a request whose answer
// was lost may still have made it) until the scope ends: then it is deleted, however the flow ends, while the device
// is still connected with its PIN presented. Declared after the flow's session, so that it goes first.
class BackupGroupScope {
public:
    explicit BackupGroupScope(ReaderConnection& client) : m_client(client) {}
    ~BackupGroupScope() {
        try {
            m_client.readerDeleteGroup(backupGroupName);
        } catch (...) {
            // A deletion that fails is not told: the flow's own outcome, often a failure being unwound, is what the
            // user sees.
        }
    }
    BackupGroupScope(const BackupGroupScope&) = delete;
    BackupGroupScope& operator=(const BackupGroupScope&) = delete;

private:
    ReaderConnection& m_client;
};

// Why the attached devices cannot be taken now, as the line above the prompt; nothing when exactly one is attached,
// it is connected and it is not the refused one. A token another program holds is told as such, and kept as the
// flow's failure until a device is taken.
std::optional<QString> attachProblem(DublContext& context, ReaderConnection& client, const QString& refusedSerial) {
    const QString busy = QStringLiteral("ВИРЕЛ занят другой программой: закройте её.\r\n");
    // The flows' clients reach their devices over USB on this platform.
    client.readerInit();
    const QString& wanted = client.keptDevice();
    if (wanted.isEmpty() && !client.readerCheckOneVirel()) {
        // A held token cannot be counted: only the list tells it from none.
        if (!client.readerListDevices() && client.result == ResultCode::deviceBusy) {
            context.lastReportedFailure = ResultCode::deviceBusy;
            return busy;
        }
        return QStringLiteral("Подключено несколько устройств ВИРЕЛ или ни одного: оставьте подключённым одно.\r\n");
    }
    if (const int64_t connected = client.readerConnect(context.ui); connected != 0) {
        if (connected == ResultCode::otherDevice)
            return QStringLiteral("Устройство ВИРЕЛ с серийным номером %1 не подключено.\r\n").arg(wanted);
        if (connected != ResultCode::deviceBusy) return QStringLiteral("Не удалось подключиться к ВИРЕЛ.\r\n");
        context.lastReportedFailure = ResultCode::deviceBusy;
        return busy;
    }
    if (!refusedSerial.isEmpty() && client.current_card_sn == refusedSerial)
        return QStringLiteral(
            "Это то же самое устройство ВИРЕЛ, с которого делается копия. Подключите другое устройство.\r\n");
    context.lastReportedFailure = 0;
    return std::nullopt;
}

bool askToAttach(DublContext& context, const QString& text, const std::function<std::optional<QString>()>& problem) {
    if (context.waitForDevice) return context.waitForDevice(text, problem);
    return context.ui.showMessage(SharedText::titleMessage, text, SharedText::buttonOk, SharedText::buttonCancel) ==
           Interaction::answerOk;
}

// The names of the groups on the device; a failed read fails with the text.
QStringList groupNames(FlowSession& session, const QString& failureText) {
    ReaderConnection& client = session.client();
    const QStringList entries = client.readerGetGroupList();
    if (entries.isEmpty() && client.result != ReaderConnection::resultEmptyAnswer) session.failWithError(failureText);
    QStringList names;
    for (const QString& entry : entries) {
        // The first character is the device's status mark.
        if (entry.size() > 1) names << entry.mid(1);
    }
    return names;
}

QString randomProbeText() {
    QByteArray bytes(probeBytes, '\0');
    for (char& byte : bytes) byte = static_cast<char>(QRandomGenerator::system()->bounded(256));
    return QString::fromLatin1(bytes.toHex());
}

CopyProbe makeProbe(FlowSession& session, const QString& failureText) {
    ReaderConnection& client = session.client();
    CopyProbe probe{randomProbeText(), {}, {}};
    probe.dsCipher = client.readerEncryptMes(probe.plain, dsMode, SecretText(), QString());
    if (probe.dsCipher.isEmpty()) session.failWithError(failureText);
    for (const QString& group : groupNames(session, failureText)) {
        const QString cipher = client.readerEncryptMes(probe.plain, groupMode, SecretText(), group);
        if (cipher.isEmpty()) session.failWithError(failureText);
        probe.groupCiphers.append({group, cipher});
    }
    return probe;
}

// Whether the device decrypts every text of the probe; the number of groups checked. failed: the failure's text before
// what did not decrypt.
int decryptProbe(FlowSession& session, const CopyProbe& probe, const QString& failed) {
    ReaderConnection& client = session.client();
    if (client.readerDecryptMes(probe.dsCipher, dsMode, SecretText(), QString()) != probe.plain)
        fail(failed + QStringLiteral("режим ДС"));
    for (const auto& [group, cipher] : probe.groupCiphers) {
        if (client.readerDecryptMes(cipher, groupMode, SecretText(), group) != probe.plain)
            fail(failed + QStringLiteral("группа «%1»").arg(group));
    }
    return probe.groupCiphers.size();
}

QByteArray readWhole(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Backup step 3 before anything is written: the body decrypted under the invitation and its payload checked. The
// backup group does not stay on the target, whatever happens.
BackupPayload readBackupBody(FlowSession& session, const SecretText& passPhrase, const QString& invitation,
                             const QByteArray& body) {
    ReaderConnection& client = session.client();
    client.readerDeleteGroup(backupGroupName);
    const BackupGroupScope group(client);
    // The device refuses an invitation made for another device, with another pass phrase, or damaged in the file's
    // unchecked tail alike, with a status of its own: the user is told the three causes it may be.
    const int64_t accepted = client.readerAcceptInviteForGroup(backupGroupName, passPhrase, invitation);
    if (accepted == ResultCode::unexpectedStatus)
        fail(backupWriteFailed + QStringLiteral("Резервная копия сделана для другого устройства ВИРЕЛ, с другой "
                                                "парольной фразой, или файл повреждён."));
    if (accepted != 0) session.failWithError(backupWriteFailed);
    // Declared after the group: the decrypted file goes before the group does.
    WorkingFile decrypted(QStringLiteral("/virel_nx.backup.decr"));
    if (client.readerDecryptFile(body, decrypted.path(), groupMode, SecretText(), backupGroupName, backupFileFlags) !=
        0)
        session.failWithError(backupWriteFailed);
    QByteArray plain = readWhole(decrypted.path());
    std::optional<BackupPayload> payload = parseBackupPayload(plain);
    wipe(plain);
    if (!payload) fail(SharedText::badBackupFile);
    return *payload;
}

}  // namespace

QString verifiedCopyText(int groups, bool isDubl) {
    return QStringLiteral("\r\nПроверено: режим ДС и %1 расшифровываются %2")
        .arg(countedNoun(groups, Nouns::groups),
             isDubl ? QStringLiteral("на дубле") : QStringLiteral("на резервном ВИРЕЛ"));
}

bool ConnectForDubl(DublContext& context, ReaderConnection& client, const QString& prompt, bool,
                    const QString& refusedSerial) {
    // This platform asks with a message dialog: the NFC choice and its repeat belong to the phone platforms.
    QString text = prompt;
    const auto problem = [&] { return attachProblem(context, client, refusedSerial); };
    // A device named by its serial number is taken at once while it is attached: only its absence is asked about.
    const bool named = !client.keptDevice().isEmpty();
    for (int attempt = 0; attempt < connectAttempts; ++attempt) {
        if (!(named && attempt == 0) && !askToAttach(context, text, problem)) return false;
        const std::optional<QString> reason = problem();
        if (!reason) {
            client.current_card_ver = assumedVersion;
            return true;
        }
        text = *reason + prompt;
    }
    return false;
}

QString CreateDublRequest(DublContext& context, const SecretText& passPhrase, const SecretText& pin) {
    FlowSession session(context);
    session.connect(DublRole::Request, reservePrompt, context.wantedSerial);
    const QString failed = QStringLiteral("Не удалось сформировать запрос на резервирование! ");
    if (session.client().readerVerifyPin(pin) != 0) session.failWithError(failed);
    const QString request = session.client().readerCreateRequestForGroup(passPhrase);
    if (request.isEmpty()) session.failWithError(failed);
    return request;
}

DublSource AcceptDublRequest(DublContext& context, const SecretText& passPhrase, const QString& request,
                             const SecretText& sourcePuk, const SecretText& sourcePin, bool isDubl) {
    FlowSession session(context);
    ReaderConnection& client = session.client();
    session.connect(DublRole::Source,
                    isDubl ? QStringLiteral("Подключите только основное устройство ВИРЕЛ, с которого будет делаться "
                                            "дублирование. Другие ВИРЕЛ надо отключить.")
                           : QStringLiteral("Подключите только основное устройство ВИРЕЛ, с которого будет делаться "
                                            "резервная копия. Другие ВИРЕЛ надо отключить."),
                    context.wantedSerial);
    session.verifyPin(sourcePin);
    // The duplication data's answer is text, which carries no refusal's code: the PUK is presented first, so that a
    // refused one is told as a refused secret.
    if (client.readerVerifyPUK(sourcePuk) != 0) session.failWithError(notDoneText);
    DublSource source;
    source.sourceSerial = client.current_card_sn;
    const QString infoFailed =
        isDubl ? QStringLiteral("Не удалось сформировать дублируемую информацию! ") : backupInfoFailed;
    if (isDubl)
        source.probe = makeProbe(session, infoFailed);
    else
        client.readerDeleteGroup(backupGroupName);

    const QString data = client.readerGetDublData(sourcePuk);
    if (data.isEmpty()) session.failWithError(infoFailed);
    std::optional<BackupGroupScope> backupGroup;
    if (!isDubl) {
        backupGroup.emplace(client);
        if (client.readerCreateGroup(backupGroupName, passPhrase) != 0) session.failWithError(backupInfoFailed);
        source.invitation = client.readerCreateInviteForGroup(backupGroupName, request);
        if (source.invitation.isEmpty()) session.failWithError(backupInfoFailed);
        // The file's last bytes are the invitation: any other length would make it unreadable.
        if (QByteArray::fromHex(source.invitation.toLatin1()).size() != invitationSize)
            fail(backupInfoFailed + QStringLiteral("неверная длина приглашения"));
    }
    QByteArray notepad;
    if (context.notepad.read(notepad, client) != 0) session.failWithError(backupInfoFailed);
    if (isDubl) {
        source.duplicationData = data;
        source.notepadCopy = notepad;
        wipe(notepad);
        return source;
    }

    std::optional<QByteArray> payload = buildBackupPayload({QByteArray::fromHex(data.toLatin1()), notepad});
    wipe(notepad);
    if (!payload) fail(backupInfoFailed + QStringLiteral("данные не помещаются в файл резервной копии"));
    WorkingFile backup(QStringLiteral("/virel_nx.backup"));
    const int64_t encrypted =
        client.readerEncryptFile(*payload, backup.path(), groupMode, SecretText(), backupGroupName, backupFileFlags);
    wipe(*payload);
    if (encrypted != 0) session.failWithError(backupInfoFailed);
    QFile file(backup.path());
    const QByteArray invitation = QByteArray::fromHex(source.invitation.toLatin1());
    if (!file.open(QIODevice::Append) || file.write(invitation) != invitation.size() || !file.flush())
        fail(backupInfoFailed + file.errorString());
    file.close();
    backup.keep();
    source.backupFile = backup.path();
    return source;
}

int PerformDubl(DublContext& context, const SecretText& passPhrase, const QString& invitation,
                const QString& duplicationData, const QByteArray& notepadOrBody, const SecretText& targetPuk,
                const SecretText& targetPin, bool isDubl, const DublSource* source) {
    FlowSession session(context);
    ReaderConnection& client = session.client();
    const QString prompt = isDubl ? QStringLiteral(
                                        "Подключите только устройство ВИРЕЛ, которое будет дублем "
                                        "основного. Другие ВИРЕЛ надо отключить.\r\n")
                                  : reservePrompt + QStringLiteral("\r\n");
    session.connect(DublRole::Target, prompt + wipeWarning, isDubl ? context.wantedTargetSerial : context.wantedSerial,
                    source ? source->sourceSerial : QString());
    session.verifyPin(targetPin);

    QString data = duplicationData;
    QByteArray notepad = notepadOrBody;
    if (!isDubl) {
        BackupPayload payload = readBackupBody(session, passPhrase, invitation, notepadOrBody);
        data = QString::fromLatin1(payload.duplicationData.toHex());
        notepad = payload.notepadCopy;
        wipe(payload.duplicationData);
        wipe(payload.notepadCopy);
    }

    if (client.readerVerifyPUK(targetPuk) != 0)
        session.failWithError(QStringLiteral("Не удалось предъявить PUK резервного устройства! "));
    // The connection assumed a version; the wipe depends on the real one.
    const int64_t version = client.readerGetCardVer();
    if (version == 0 && client.result == ReaderConnection::resultChannelFailure) session.failWithError(notDoneText);
    if (version < firstVersionWithoutWipe) {
        client.current_card_ver = version;
        if (const int64_t cleaned = client.readerCleanCard(); cleaned != 0)
            FlowSession::failWithCode(QStringLiteral("Не удалось очистить карту! ("), cleaned);
    }
    if (const int64_t written = client.readerSetDublData(targetPuk, data); written != 0)
        FlowSession::failWithCode(isDubl ? QStringLiteral("Не удалось записать дублируемую информацию! (")
                                         : backupWriteFailed + QStringLiteral("("),
                                  written);
    session.verifyPin(targetPin);
    if (!notepad.isEmpty()) {
        if (const int64_t copied = context.notepad.write(notepad, client); copied != 0)
            FlowSession::failWithCode(QStringLiteral("Не удалось скопировать Блокнот! ("), copied);
    }
    wipe(notepad);
    if (isDubl && source)
        return decryptProbe(session, source->probe,
                            QStringLiteral("Дубль записан, но не расшифровывает данные основного ВИРЕЛ: "));
    // A restore has nothing of the source to decrypt: the restored keys must at least work on the device.
    const QString restoreFailed = QStringLiteral("Резервная копия записана, но не работает: ");
    return decryptProbe(session, makeProbe(session, restoreFailed), restoreFailed);
}
