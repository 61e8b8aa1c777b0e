// SPDX-License-Identifier: GPL-3.0-or-later
#include "dubl_actions.h"

#include <QFile>
#include <QSaveFile>

#include "backup_payload.h"
#include "base/app_dir.h"
#include "base/interaction.h"
#include "base/platform_services.h"
#include "base/texts.h"
#include "card_utils/group_list.h"
#include "card_utils/user_action.h"

namespace {

// The name offered in the save picker.
const QString backupFileName = QStringLiteral("virel_nx.backup");
// Far above any backup: a larger file is not one, and is not read into memory.
constexpr qint64 largestBackupFile = 1 << 20;

void showMessage(DublContext& context, const QString& text) {
    context.ui.showMessage(SharedText::titleMessage, text, SharedText::buttonOk);
}

// Runs the flow and shows its failure. Other devices were connected either way: the group list cache goes.
bool runDublFlow(DublContext& context, const std::function<bool()>& flow, const std::function<void()>& onFailure = {}) {
    // Stays false when a failure is caught.
    bool done = false;
    try {
        done = flow();
    } catch (const DublFailure& failure) {
        // onFailure runs before the message is shown.
        if (onFailure) onFailure();
        context.ui.showMessage(SharedText::titleError, failure.text(), SharedText::buttonOk);
    } catch (const std::exception& failure) {
        if (onFailure) onFailure();
        context.ui.showMessage(SharedText::titleError, exceptionText(failure), SharedText::buttonOk);
    }
    // Runs after a success and after every caught failure.
    ClearGroupList(context.groupList);
    return done;
}

// Copies the finished backup to the chosen place; an existing file is replaced, whole, only after the user's yes.
bool saveBackup(DublContext& context, const QString& finished, const QString& chosen) {
    // On a no, nothing is written and false goes back to the caller, which reports a cancel.
    if (!mayReplaceFile(context.ui, chosen)) return false;
    QFile source(finished);
    // QSaveFile writes elsewhere and replaces the target only on commit, so an existing file is
    // replaced whole or left as it was.
    QSaveFile target(chosen);
    // The backup is as secret as what it restores: readable by its owner only, from its first byte.
    if (!source.open(QIODevice::ReadOnly) || !target.open(QIODevice::WriteOnly) ||
        !target.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        target.write(source.readAll()) != source.size() || !target.commit())
        throw DublFailure(QStringLiteral("Не удалось сохранить резервную информацию! ") + target.errorString());
    return true;
}

}  // namespace

bool DublCardButPress(DublContext& context, const SecretText& sourcePuk, const SecretText& sourcePin,
                      const SecretText& targetPuk, const SecretText& targetPin) {
    return runDublFlow(context, [&] {
        // An empty pass phrase and request with the flag set ask for the direct duplicate's data,
        // under the main device's PUK and PIN.
        DublSource source = AcceptDublRequest(context, SecretText(), QString(), sourcePuk, sourcePin, true);
        if (source.duplicationData.isEmpty())
            throw DublFailure(QStringLiteral("Ошибка формирования информации для дублирования."));
        // The group count returned is worked into the success message by verifiedCopyText.
        const int groups = PerformDubl(context, SecretText(), QString(), source.duplicationData, source.notepadCopy,
                                       targetPuk, targetPin, true, &source);
        // The notepad copy is wiped once the write is done.
        wipe(source.notepadCopy);
        showMessage(context, QStringLiteral("Дублирование ВИРЕЛ успешно завершено") + verifiedCopyText(groups, true));
        return true;
    });
}

bool callCreateDublRequest(DublContext& context, const SecretText& passPhrase, const SecretText& pin) {
    return runDublFlow(context, [&] {
        const QString request = CreateDublRequest(context, passPhrase, pin);
        // An empty request counts as a failure, not as a cancel.
        if (request.isEmpty()) throw DublFailure(QStringLiteral("Не удалось сформировать запрос на резервирование!"));
        // Copied before the message, so the text is already on the clipboard while it is shown.
        context.copyToClipboard(request);
        showMessage(context, QStringLiteral("Нижеприведенные данные необходимо ввести в форму при формировании файла "
                                            "для резервирования. Данные автоматически скопированы в буфер обмена. "
                                            "\r\n\r\nДанные для отправки:\r\n") +
                                 request);
        return true;
    });
}

bool callAcceptDublRequest(DublContext& context, const SecretText& passPhrase, const QString& request,
                           const SecretText& puk, const SecretText& pin) {
    // deleteAppDir runs before the step and again through onFailure when it fails.
    deleteAppDir();
    return runDublFlow(
        context,
        [&] {
            const DublSource source = AcceptDublRequest(context, passPhrase, request, puk, pin, false);
            // Both the invitation and the finished backup file must be present.
            if (source.invitation.isEmpty())
                throw DublFailure(QStringLiteral("Ошибка формирования информации для резервирования."));
            if (source.backupFile.isEmpty())
                throw DublFailure(QStringLiteral("Не удалось сохранить резервную информацию!"));
            bool saved = false;
            // The temporary backup file is removed after a normal finish and, before the rethrow,
            // after any exception.
            try {
                const std::optional<QString> chosen = context.platform.chooseSaveFile(
                    QStringLiteral("Сохранить резервную информацию в:"), backupFileName);
                // A cancelled picker gives no path, and saveBackup is not called.
                saved = chosen && saveBackup(context, source.backupFile, *chosen);
            } catch (...) {
                QFile::remove(source.backupFile);
                throw;
            }
            QFile::remove(source.backupFile);
            // A cancelled picker or a refused replace shows the cancel message and returns false.
            if (!saved) showMessage(context, SharedText::actionCancelled);
            return saved;
        },
        [] { deleteAppDir(); });
}

bool callPerformDubl(DublContext& context, const SecretText& passPhrase, const SecretText& puk, const SecretText& pin) {
    return runDublFlow(context, [&] {
        const std::optional<QString> chosen =
            context.platform.chooseOpenFile(QStringLiteral("Выберите файл с данными для резервной копии"));
        // Unlike step 2, choosing no file is shown as an error.
        if (!chosen) throw DublFailure(QStringLiteral("Не выбран файл с резервной копией"));
        QFile file(*chosen);
        if (!file.open(QIODevice::ReadOnly))
            throw DublFailure(QStringLiteral("Не удалось открыть файл с резервной копией: ") + file.errorString());
        // Checked before reading: a file shorter than invitationSize cannot hold the invitation,
        // and one over 1 MiB is refused unread.
        if (file.size() < invitationSize || file.size() > largestBackupFile)
            throw DublFailure(SharedText::badBackupFile);
        const QByteArray content = file.readAll();
        // Checked again on what readAll returned, which can be shorter than the size.
        if (content.size() < invitationSize) throw DublFailure(SharedText::badBackupFile);
        // The device could only answer a damaged file with a status of its own, after the PIN and the backup group.
        if (!backupBodyIntact(content.left(content.size() - invitationSize)))
            throw DublFailure(QStringLiteral("Файл резервной копии повреждён или неполон"));
        // The last invitationSize bytes become uppercase hex, e.g. AB 0C gives "AB0C".
        const QString invitation = QString::fromLatin1(content.right(invitationSize).toHex().toUpper());
        // Here the request is empty and the file's body is the data written.
        const int groups = PerformDubl(context, passPhrase, invitation, QString(),
                                       content.left(content.size() - invitationSize), puk, pin, false);
        showMessage(context,
                    QStringLiteral("Резервирование ВИРЕЛ успешно завершено") + verifiedCopyText(groups, false));
        return true;
    });
}
