// SPDX-License-Identifier: GPL-3.0-or-later
#include "encryption_form.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "base/app_dir.h"
#include "base/device_changes.h"
#include "base/interaction.h"
#include "base/platform_services.h"
#include "base/texts.h"
#include "card_utils/connection_flow.h"
#include "card_utils/group_list.h"
#include "card_utils/user_action.h"
#include "copy_text/copy_text.h"
#include "file_operation.h"
#include "operation_error.h"
#include "parse_enc_file/parse_enc_file.h"
#include "reader_connection/reader_connection.h"
#include "saved_file_name.h"

namespace {

using SharedText::buttonOk;
using SharedText::titleError;
using SharedText::titleMessage;

// Reads at most FileHeaderFormat::readLimit bytes from the start and returns the file name stored
// in the header. It gives nullopt when the file cannot be opened, is empty, or has no parsable
// header, including when parsing throws.
std::optional<QString> readPlainFileName(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray start = file.read(FileHeaderFormat::readLimit);
    if (start.isEmpty()) return std::nullopt;
    try {
        if (const auto header = ParseFileHeader(start)) return header->fileName;
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

}  // namespace

// Group mode clears the chosen group on every device change reported by deviceChanges.
EncryptionForm::EncryptionForm(WorkMode workMode, CardContext context, const ApplSettings& settings, CopyText& copyText,
                               QObject* parent)
    : QObject(parent), m_workMode(workMode), m_context(context), m_settings(settings), m_copyText(copyText) {
    // The chosen group was one of the token that left.
    if (m_workMode == WorkMode::ModeGR && m_context.deviceChanges)
        connect(m_context.deviceChanges, &DeviceChanges::deviceChanged, this, [this] { setSelectedGroup(QString()); });
}

// Only OpDecrypt gives the decrypt label; OpUnknown shows the encrypt one. In file mode the noun
// goes on a second line.
QString EncryptionForm::buttonLabel() const {
    QString label =
        m_operation == EncOperation::OpDecrypt ? QStringLiteral("Расшифровать") : QStringLiteral("Зашифровать");
    if (m_fileMode) label += QStringLiteral("\r\nфайл");
    return label;
}

// Drops the chosen file, both references and the speed option, and deletes the working directory
// with any working copies in it.
void EncryptionForm::leaveFileMode() {
    m_fileMode = false;
    m_source.reset();
    m_plainFileReference.clear();
    m_encryptedFileReference.clear();
    m_fastMode = false;
    deleteAppDir();
}

// Editing in file mode leaves it and drops the encrypted side. In text mode, only a changed
// non-empty text clears the old result, so emptying the plain area keeps the encrypted text. The
// operation follows the new text: encrypt if any, none if empty.
void EncryptionForm::plainEdited(const QString& text) {
    if (m_fileMode) {
        leaveFileMode();
        m_encryptedText.clear();
    } else if (!text.isEmpty() && text != m_plainText) {
        m_encryptedText.clear();
        m_encryptedFileReference.clear();
    }
    m_plainText = text;
    m_operation = text.isEmpty() ? EncOperation::OpUnknown : EncOperation::OpEncrypt;
    emit changed();
}

// Example of the paste test: the area held 20 characters and now holds 420 with a non-empty
// clipboard, so the clipboard text becomes the whole content. Typing one character, 21 against 20,
// keeps the typed text.
void EncryptionForm::encryptedEdited(const QString& text, const std::optional<QString>& clipboardText) {
    QString taken = text;
    if (m_fileMode || (!text.isEmpty() && text != m_encryptedText)) {
        // A paste replaces the whole area; deleting a selection only shortens it.
        if (text.size() > m_encryptedText.size() + 1 && clipboardText && !clipboardText->isEmpty())
            taken = *clipboardText;
        if (m_fileMode) leaveFileMode();
        m_plainText.clear();
        m_plainFileReference.clear();
    }
    m_encryptedText = taken;
    m_operation = taken.isEmpty() ? EncOperation::OpUnknown : EncOperation::OpDecrypt;
    emit changed();
}

// A tap selects encryption only when the plain side has text and no file is loaded.
// encryptedTapped mirrors this for decryption.
void EncryptionForm::plainTapped() {
    if (!m_plainText.isEmpty() && m_operation != EncOperation::OpEncrypt && !m_fileMode) {
        m_operation = EncOperation::OpEncrypt;
        emit changed();
    }
}

void EncryptionForm::encryptedTapped() {
    if (!m_encryptedText.isEmpty() && m_operation != EncOperation::OpDecrypt && !m_fileMode) {
        m_operation = EncOperation::OpDecrypt;
        emit changed();
    }
}

void EncryptionForm::setPassPhraseField(const QString& text) { m_passPhraseField = SecretText(text); }

// An empty name means no group is selected. The change is emitted so the selector's text follows.
void EncryptionForm::setSelectedGroup(const QString& group) {
    m_selectedGroup = group;
    emit changed();
}

void EncryptionForm::setFastMode(bool fast) { m_fastMode = fast; }

void EncryptionForm::EncryptButPress() {
    // The result side is cleared before any check, so a cancelled warning or a mismatch still
    // leaves it empty.
    if (m_operation == EncOperation::OpUnknown) return;
    const bool encrypting = m_operation == EncOperation::OpEncrypt;
    if (encrypting) {
        m_encryptedText.clear();
        m_encryptedFileReference.clear();
    } else {
        m_plainText.clear();
        m_plainFileReference.clear();
    }
    // Example: the first press with "abc" remembers "abc", enters the repeat state and empties the
    // field. A second press with "abc" keeps the remembered phrase, the two match, and the
    // operation runs. With "abd" the mismatch branch resets everything.
    if (!(encrypting && m_repeatState)) m_rememberedPassPhrase = m_passPhraseField;
    // The arguments are built from the remembered phrase, not the field, so the phrase confirmed
    // by the repeat is the one used.
    const ModeArgs args = mapWorkMode(m_workMode, m_rememberedPassPhrase, m_selectedGroup);
    emit focusRemoved();
    emit changed();

    const bool usesPassPhrase = m_workMode == WorkMode::ModeDS || m_workMode == WorkMode::ModeTT;
    // Asked only when the setting is on. Any answer other than OK stops the operation.
    if (usesPassPhrase && encrypting && m_rememberedPassPhrase.isEmpty() && m_settings.askNullPasPhr) {
        const QString warning = QStringLiteral(
            "Внимание!!! Парольная фраза пустая. Нажмите ОК для продолжения "
            "операции или Отмена, если хотите ввести парольную фразу.");
        if (m_context.ui.showMessage(SharedText::titleWarning, warning, buttonOk, SharedText::buttonCancel) !=
            Interaction::answerOk)
            return;
    }
    if (usesPassPhrase && encrypting && m_settings.askRepeatPasPhr) {
        // An empty phrase skips the repeat. The comparison that follows then sees two empty
        // phrases and lets the operation go on.
        if (!m_rememberedPassPhrase.isEmpty() && !m_repeatState) {
            m_repeatState = true;
            m_passPhraseField.clear();
            emit changed();
            emit passPhraseFocusWanted();
            return;
        }
        if (m_rememberedPassPhrase != m_passPhraseField) {
            m_context.ui.showMessage(titleError, QStringLiteral("Ошибка: парольные фразы не совпадают"), buttonOk);
            m_passPhraseField.clear();
            m_repeatState = false;
            m_rememberedPassPhrase.clear();
            emit changed();
            return;
        }
    }
    // Group mode cannot run without a chosen group.
    if (m_workMode == WorkMode::ModeGR && m_selectedGroup.isEmpty()) {
        m_context.ui.showMessage(titleError, QStringLiteral("Ошибка: не выбрана группа для операции"), buttonOk);
        return;
    }
    if (m_fileMode)
        fileBranch(args);
    else
        messageBranch(args);
}

// Returns true once the reader check passes in DS and TT. In GR it also needs a group still
// selected, since a device change during the reconnect clears the choice through the constructor's
// connection.
bool EncryptionForm::connectForOperation() {
    if (!checkAndReconnectReader(m_context)) return false;
    if (m_workMode != WorkMode::ModeGR || !m_selectedGroup.isEmpty()) return true;
    // The connect found another token in place of the one the group was chosen from, and dropped the choice: that
    // token's groups are others, and one of the same name need not be the same group.
    m_context.reader.readerDisconnect();
    showError(QStringLiteral("Ошибка: подключено другое устройство ВИРЕЛ (серийный номер %1). Выберите группу заново")
                  .arg(m_context.reader.current_card_sn));
    return false;
}

// Progress opens only after a successful connect. The exception path and the empty-result path
// both disconnect and close the progress before showing the error. An empty result counts as
// failure, and the text comes from readerGetError.
void EncryptionForm::messageBranch(const ModeArgs& args) {
    ReaderConnection& reader = m_context.reader;
    if (!connectForOperation()) return;
    m_context.ui.openProgress(SharedText::operationInProgress);
    const bool encrypting = m_operation == EncOperation::OpEncrypt;
    QString result;
    try {
        if (encrypting) {
            m_encryptedText.clear();
            result = reader.readerEncryptMes(m_plainText, args.mode, args.pasPhr, args.groupName);
        } else {
            m_plainText.clear();
            result = reader.readerDecryptMes(m_encryptedText, args.mode, args.pasPhr, args.groupName);
        }
    } catch (const std::exception& failure) {
        reader.readerDisconnect();
        m_context.ui.closeProgress();
        emit changed();
        showError(exceptionText(failure));
        return;
    }
    reader.readerDisconnect();
    m_context.ui.closeProgress();
    if (result.isEmpty()) {
        emit changed();
        showError(reader.readerGetError());
        return;
    }
    if (encrypting) {
        // An encrypted message also goes to the clipboard at once.
        m_copyText.setCopyText(result);
        m_encryptedText = result;
    } else {
        m_plainText = result;
    }
    emit changed();
}

// Shared with the container, which uses it as the tooltip of the choose buttons.
QString chooseFileTitle(EncOperation operation) {
    return operation == EncOperation::OpEncrypt ? QStringLiteral("Выбрать файл для зашифрования")
                                                : QStringLiteral("Выбрать файл для расшифрования");
}

void EncryptionForm::chooseFile(EncOperation operation) {
    // The progress is shown for as long as the platform's file dialog is open.
    m_context.ui.openProgress(SharedText::operationInProgress);
    const std::optional<QString> path = m_context.platform.chooseOpenFile(chooseFileTitle(operation));
    m_context.ui.closeProgress();
    if (path) takeFile(*path, operation);
}

void EncryptionForm::takeFile(const QString& path, EncOperation operation) {
    // Working copies of an earlier file are deleted even when the new path turns out not to be a
    // file. The form state is left as it was.
    deleteAppDir();
    const QFileInfo info(path);
    if (!info.isFile()) {
        showError(SharedText::fileNotFound + path);
        return;
    }
    m_source = SourceFile{info.absoluteFilePath(), info.fileName(), info.size(), std::nullopt};
    m_fileMode = true;
    m_operation = operation;
    m_fastMode = false;
    if (operation == EncOperation::OpEncrypt) {
        m_plainText = m_source->name;
        m_encryptedText.clear();
        m_plainFileReference = m_source->path;
        m_encryptedFileReference.clear();
    } else {
        // The name stored in the encrypted file is kept so the decrypted output can be given it
        // (see fileBranch).
        m_source->plainFileName = readPlainFileName(m_source->path);
        m_encryptedText = m_source->name;
        m_plainText.clear();
        m_encryptedFileReference = m_source->path;
        m_plainFileReference.clear();
    }
    emit changed();
}

void EncryptionForm::fileBranch(const ModeArgs& args) {
    if (!m_source) {
        showError(QStringLiteral("Ошибка выбора файла"));
        return;
    }
    const bool encrypting = m_operation == EncOperation::OpEncrypt;
    QString outputName;
    QString workingPath;
    try {
        // When decrypting, the stored name is used if safePlainFileName returns one. Otherwise the
        // name is derived from the source path by MakeSavedFileName.
        const std::optional<QString> plainName = encrypting ? std::nullopt : safePlainFileName(m_source->plainFileName);
        outputName = plainName ? *plainName : MakeSavedFileName(m_source->path, encrypting);
    } catch (const std::exception& failure) {
        showError(exceptionText(failure));
        deleteAppDir();
        return;
    }
    try {
        // The working copy is written inside the application directory. Failing to get that
        // directory is reported as a file creation error.
        workingPath = QDir(getAppDir()).filePath(outputName);
    } catch (const std::exception& failure) {
        showError(SharedText::fileCreationError + QString::fromStdString(failure.what()));
        return;
    }
    // The speed option takes effect only when encrypting.
    const FileJob job{m_operation, m_source->path, m_source->size, workingPath, args, encrypting && m_fastMode};
    // The job connects again, and finds the session this one left.
    if ((m_workMode == WorkMode::ModeGR && !connectForOperation()) || !runFileJob(m_context, job, m_pipeline)) {
        deleteAppDir();
        return;
    }
    complete(outputName, workingPath);
}

void EncryptionForm::complete(const QString& outputName, const QString& workingPath) {
    const bool encrypting = m_operation == EncOperation::OpEncrypt;
    // A decrypted result always goes to the save dialog. An encrypted one may be saved or sent
    // instead.
    if (!encrypting) {
        save(outputName, workingPath);
        return;
    }
    const QString question = QStringLiteral(
        "Файл успешно зашифрован.\r\nЕго можно сохранить на диск или отправить."
        "\r\nПри нажатии на 'Отправить' файл не будет сохранён на диске.");
    if (m_context.ui.showMessage(titleMessage, question, SharedText::buttonSave, QStringLiteral("Отправить")) ==
        Interaction::answerOk) {
        save(outputName, workingPath);
        return;
    }
    // Sending shares the working copy itself, so the encrypted side then shows that copy's path.
    setResultReference(workingPath);
    if (shareFile(workingPath, QStringLiteral("application/octet-stream")))
        m_context.ui.showSnackBar(QStringLiteral("Получившийся файл не сохранится"), 1000);
}

void EncryptionForm::save(const QString& outputName, const QString& workingPath) {
    const bool encrypting = m_operation == EncOperation::OpEncrypt;
    // The user picks a folder, not a name: the result keeps its own name, and no question whether to replace a file
    // arises whose answer would then not be followed.
    const std::optional<QString> folder = m_context.platform.chooseDirectory(
        QStringLiteral("Сохранить %1 в:").arg(outputName), m_settings.defDirPath.value_or(QString()));
    if (!folder) {
        // A decrypted working copy is plain data: it does not stay behind when the user keeps nothing.
        if (!encrypting) QFile::remove(workingPath);
        m_context.ui.showMessage(titleMessage, SharedText::actionCancelled, buttonOk);
        return;
    }
    // Never replaces an existing file: an occupied name gets the first free "(n)".
    const QString target = QDir(*folder).filePath(freeFileName(*folder, outputName));
    QFile working(workingPath);
    // If the copy fails, a partly written target is removed, the working copy is kept, and the
    // reason is shown.
    if (!working.copy(target)) {
        const QString reason = working.errorString();
        QFile::remove(target);
        showPlatformFailure(reason);
        return;
    }
    // The working copy is removed only after a successful copy, and the result then refers to the
    // saved file.
    QFile::remove(workingPath);
    setResultReference(target);
    m_context.ui.showMessage(titleMessage,
                             QStringLiteral("Файл успешно %1 и сохранён под именем: %2")
                                 .arg(encrypting ? QStringLiteral("зашифрован") : QStringLiteral("расшифрован"),
                                      QFileInfo(target).fileName()),
                             buttonOk);
}

// The output side of the current operation shows the path as its text and keeps it as the
// reference used by share.
void EncryptionForm::setResultReference(const QString& path) {
    if (m_operation == EncOperation::OpEncrypt) {
        m_encryptedFileReference = path;
        m_encryptedText = path;
    } else {
        m_plainFileReference = path;
        m_plainText = path;
    }
    emit changed();
}

void EncryptionForm::showError(const QString& text) { m_context.ui.showMessage(titleError, text, buttonOk); }

void EncryptionForm::showPlatformFailure(const QString& reason) {
    showError(QStringLiteral("Произошла ошибка: ") + reason);
}

// True only when the platform reports no failure. If the failure concerns a file outside the
// working directory, only the error is shown. A file inside it is offered for saving, since that
// directory is emptied, for example on the next takeFile.
bool EncryptionForm::shareFile(const QString& path, const QString& mimeType) {
    const std::optional<QString> failure = m_context.platform.shareFile(path, mimeType);
    if (!failure) return true;
    // A result that nothing took would stay only in the working directory, which is emptied often: it is saved.
    if (QFileInfo(path).absolutePath() != QDir(appDirPath()).absolutePath()) {
        showPlatformFailure(*failure);
        return false;
    }
    m_context.ui.showMessage(titleError,
                             QStringLiteral("Произошла ошибка: %1\r\nФайл не сохранён на диске: сохраните его, иначе "
                                            "результат будет потерян.")
                                 .arg(*failure),
                             SharedText::buttonSave);
    save(QFileInfo(path).fileName(), path);
    return false;
}

// In file mode the copied text is the file name or path shown in the area, not the file's content.
void EncryptionForm::copyAll(bool encryptedSide) {
    m_copyText.setCopyText(encryptedSide ? m_encryptedText : m_plainText);
    // The clipboard shows nothing by itself: the user learns that the press did something.
    m_context.ui.showSnackBar(QStringLiteral("Скопировано в буфер обмена"));
}

// Does nothing without a reference or when the file no longer exists. Only the encrypted side
// gives a MIME type; the plain side passes an empty one.
void EncryptionForm::share(bool encryptedSide) {
    const QString& path = encryptedSide ? m_encryptedFileReference : m_plainFileReference;
    if (path.isEmpty() || !QFileInfo::exists(path)) return;
    shareFile(path, encryptedSide ? QStringLiteral("application/octet-stream") : QString());
}

// Also ends any pass phrase repeat in progress and leaves file mode, which deletes the working
// copies.
void EncryptionForm::clearAll() {
    m_plainText.clear();
    m_encryptedText.clear();
    m_passPhraseField.clear();
    m_repeatState = false;
    m_rememberedPassPhrase.clear();
    m_operation = EncOperation::OpUnknown;
    leaveFileMode();
    emit changed();
}

bool EncryptionForm::loadGroups() {
    // Stays false unless GetGroupList runs and returns true. changed is emitted either way, so the
    // selector is redrawn after a failed read too.
    bool read = false;
    runUserAction(
        m_context.ui, [this, &read] { read = GetGroupList(m_context); },
        [this] { m_context.reader.readerDisconnect(); });
    emit changed();
    return read;
}
