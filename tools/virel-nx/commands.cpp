#include "commands.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <iterator>

#include "card_utils/connection_flow.h"
#include "card_utils/interaction.h"
#include "card_utils/texts.h"
#include "card_utils/user_action.h"
#include "main_page/file_operation.h"
#include "main_page/mode_args.h"
#include "main_page/operation_error.h"
#include "main_page/saved_file_name.h"
#include "parse_enc_file/parse_enc_file.h"
#include "reader_connection/reader_connection.h"
#include "terminal_interaction.h"

namespace {

using SharedText::buttonOk;
using SharedText::titleError;

bool usesPassPhrase(WorkMode mode) { return mode == WorkMode::ModeDS || mode == WorkMode::ModeTT; }

// The mode's arguments after the checks the form makes before every operation: the empty pass phrase warning and,
// for a pass phrase typed at the terminal, the repetition. None when the user declined or the checks failed.
std::optional<ModeArgs> modeArgs(CommandContext& command, bool encrypting) {
    QString passPhrase;
    if (usesPassPhrase(command.workMode)) {
        const auto entered = command.passPhraseSource.read(QStringLiteral("Парольная фраза: "));
        passPhrase = entered.value_or(QString());
        Interaction& ui = command.card.ui;
        if (encrypting && passPhrase.isEmpty() && command.settings.askNullPasPhr) {
            const QString warning = QStringLiteral(
                "Внимание!!! Парольная фраза пустая. Нажмите ОК для продолжения "
                "операции или Отмена, если хотите ввести парольную фразу.");
            if (ui.showMessage(SharedText::titleWarning, warning, buttonOk, SharedText::buttonCancel) !=
                Interaction::answerOk)
                return std::nullopt;
        }
        if (encrypting && !passPhrase.isEmpty() && command.settings.askRepeatPasPhr &&
            command.passPhraseSource.fromTerminal()) {
            const auto repeated = command.passPhraseSource.read(QStringLiteral("Повторите парольную фразу: "));
            if (repeated.value_or(QString()) != passPhrase) {
                ui.showMessage(titleError, QStringLiteral("Ошибка: парольные фразы не совпадают"), buttonOk);
                return std::nullopt;
            }
        }
    }
    return mapWorkMode(command.workMode, passPhrase, command.group);
}

QString readStandardInput() {
    std::string text((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    // The line end that `echo` and here-documents add is not part of the message.
    if (!text.empty() && text.back() == '\n') text.pop_back();
    if (!text.empty() && text.back() == '\r') text.pop_back();
    return QString::fromStdString(text);
}

int runMessage(CommandContext& command, bool encrypting) {
    const QString input = readStandardInput();
    if (input.isEmpty()) {
        printError(QStringLiteral("virel-nx: no text on standard input"));
        return exitUsage;
    }
    const auto args = modeArgs(command, encrypting);
    if (!args) return exitFailed;
    ReaderConnection& reader = command.card.reader;
    if (!checkAndReconnectReader(command.card)) return exitFailed;
    QString result;
    try {
        result = encrypting ? reader.readerEncryptMes(input, args->mode, args->pasPhr, args->groupName)
                            : reader.readerDecryptMes(input, args->mode, args->pasPhr, args->groupName);
    } catch (const std::exception& failure) {
        reader.readerDisconnect();
        printError(exceptionText(failure));
        return exitFailed;
    }
    reader.readerDisconnect();
    if (result.isEmpty()) {
        command.card.ui.showMessage(titleError, reader.readerGetError(), buttonOk);
        return exitFailed;
    }
    std::fputs((result + QLatin1Char('\n')).toUtf8().constData(), command.results);
    return exitSuccess;
}

// The name the form would propose for the result, beside the input.
QString proposedOutput(const QString& input, bool encrypting) {
    const QFileInfo info(input);
    if (!encrypting) {
        QFile file(input);
        if (file.open(QIODevice::ReadOnly)) {
            try {
                const auto header = ParseFileHeader(file.read(FileHeaderFormat::readLimit));
                if (const auto name = safePlainFileName(header ? header->fileName : std::nullopt))
                    return info.dir().filePath(freeFileName(info.absolutePath(), *name));
            } catch (const std::exception&) {
            }
        }
    }
    return info.dir().filePath(MakeSavedFileName(info.filePath(), encrypting));
}

int runFile(CommandContext& command, const QString& input, std::optional<QString> output, bool encrypting, bool fast) {
    const QFileInfo source(input);
    if (!source.isFile()) {
        printError(QStringLiteral("virel-nx: no such file: ") + input);
        return exitUsage;
    }
    try {
        if (!output) output = proposedOutput(input, encrypting);
    } catch (const std::exception& failure) {
        printError(exceptionText(failure));
        return exitFailed;
    }
    const auto args = modeArgs(command, encrypting);
    if (!args) return exitFailed;
    // The result grows in a private folder beside its target and takes its place only when complete.
    const QFileInfo target(*output);
    QTemporaryDir working(target.absolutePath() + QStringLiteral("/.virel-nx-XXXXXX"));
    if (!working.isValid()) {
        printError(QStringLiteral("Ошибка создания файла: ") + working.errorString());
        return exitFailed;
    }
    const QString workingPath = working.filePath(target.fileName());
    const EncOperation operation = encrypting ? EncOperation::OpEncrypt : EncOperation::OpDecrypt;
    FilePipeline pipeline;
    const FileJob job{operation, source.absoluteFilePath(), source.size(), workingPath, *args, encrypting && fast};
    if (!runFileJob(command.card, job, pipeline)) return exitFailed;
    std::error_code error;
    std::filesystem::rename(QFile::encodeName(workingPath).toStdString(),
                            QFile::encodeName(target.absoluteFilePath()).toStdString(), error);
    if (error) {
        printError(QStringLiteral("Ошибка создания файла: ") + QString::fromStdString(error.message()));
        return exitFailed;
    }
    printError(QStringLiteral("Файл успешно %1 и сохранён под именем: %2")
                   .arg(encrypting ? QStringLiteral("зашифрован") : QStringLiteral("расшифрован"), target.filePath()));
    return exitSuccess;
}

}  // namespace

int encryptText(CommandContext& command) { return runMessage(command, true); }

int decryptText(CommandContext& command) { return runMessage(command, false); }

int encryptFile(CommandContext& command, const QString& input, std::optional<QString> output, bool fast) {
    return runFile(command, input, std::move(output), true, fast);
}

int decryptFile(CommandContext& command, const QString& input, std::optional<QString> output) {
    return runFile(command, input, std::move(output), false, false);
}
