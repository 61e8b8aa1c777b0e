// SPDX-License-Identifier: GPL-3.0-or-later
#include "commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>

#include "base/interaction.h"
#include "base/texts.h"
#include "card_utils/connection_flow.h"
#include "card_utils/user_action.h"
#include "main_page/file_operation.h"
#include "main_page/mode_args.h"
#include "main_page/operation_error.h"
#include "main_page/saved_file_name.h"
#include "parse_enc_file/parse_enc_file.h"
#include "reader_connection/reader_connection.h"
#include "result_output.h"
#include "signals.h"
#include "terminal_interaction.h"

namespace {

using SharedText::buttonOk;
using SharedText::titleError;

// Only the DS and TT modes read a pass phrase; for every other mode modeArgs hands mapWorkMode an
// empty SecretText and never touches the pass phrase source.
bool usesPassPhrase(WorkMode mode) { return mode == WorkMode::ModeDS || mode == WorkMode::ModeTT; }

// The mode's arguments after the checks the form makes before every operation: the empty pass phrase warning and,
// for a pass phrase typed at the terminal, the repetition. None when the user declined or the checks failed.
std::optional<ModeArgs> modeArgs(CommandContext& command, bool encrypting) {
    SecretText passPhrase;
    if (usesPassPhrase(command.workMode)) {
        // An empty line is allowed and yields an engaged but empty phrase. A read that yields
        // nothing at all (no terminal, or the descriptor at its end) is handled below and never
        // becomes an empty phrase.
        auto entered =
            command.passPhraseSource.read(QStringLiteral("Парольная фраза: "), SecretSource::EmptyLine::allowed);
        if (!entered) {
            // When secretRefused() reports the read as refused, the command ends without a further
            // message. Otherwise the message tells a missing terminal apart from a descriptor that
            // reached its end.
            if (secretRefused()) return std::nullopt;
            // An empty pass phrase is a choice made with an empty line, never what a missing one turns into.
            printError(command.passPhraseSource.fromTerminal()
                           ? QStringLiteral("virel-nx: нет терминала, чтобы спросить парольную фразу (укажите "
                                            "--pass-phrase-fd)")
                           : QStringLiteral("virel-nx: парольная фраза не прочитана из дескриптора (конец ввода)"));
            return std::nullopt;
        }
        passPhrase = std::move(*entered);
        Interaction& ui = command.card.ui;
        // The empty-phrase warning is shown only when encrypting and the askNullPasPhr setting is
        // on. Any answer but OK cancels the operation before the reader is touched.
        if (encrypting && passPhrase.isEmpty() && command.settings.askNullPasPhr) {
            const QString warning = QStringLiteral(
                "Внимание!!! Парольная фраза пустая. Нажмите ОК для продолжения "
                "операции или Отмена, если хотите ввести парольную фразу.");
            if (ui.showMessage(SharedText::titleWarning, warning, buttonOk, SharedText::buttonCancel) !=
                Interaction::answerOk)
                return std::nullopt;
        }
        // The repetition is asked only for a non-empty phrase typed at a terminal while
        // encrypting, and only with askRepeatPasPhr set; a phrase from a descriptor is read once.
        // A missing or different repeat ends the command, and the mismatch message is skipped when
        // the read was refused.
        if (encrypting && !passPhrase.isEmpty() && command.settings.askRepeatPasPhr &&
            command.passPhraseSource.fromTerminal()) {
            auto repeated = command.passPhraseSource.read(QStringLiteral("Повторите парольную фразу: "));
            if (!repeated || *repeated != passPhrase) {
                if (!secretRefused())
                    ui.showMessage(titleError, QStringLiteral("Ошибка: парольные фразы не совпадают"), buttonOk);
                return std::nullopt;
            }
        }
    }
    return mapWorkMode(command.workMode, passPhrase, command.group);
}

QString readStandardInput() {
    // Reads standard input to its end in one piece; QString::fromStdString then decodes the bytes
    // as UTF-8.
    std::string text((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    // The line end that `echo` and here-documents add is not part of the message.
    if (!text.empty() && text.back() == '\n') text.pop_back();
    if (!text.empty() && text.back() == '\r') text.pop_back();
    return QString::fromStdString(text);
}

int runMessage(CommandContext& command, bool encrypting) {
    const QString input = readStandardInput();
    // An empty message is a usage error, found before any pass phrase is asked or the reader is
    // checked.
    if (input.isEmpty()) {
        printError(QStringLiteral("virel-nx: нет текста на стандартном вводе"));
        return exitUsage;
    }
    // The order is the message, then the pass phrase, then the reader, so a failed prompt never
    // connects to the reader.
    auto args = modeArgs(command, encrypting);
    if (!args) return exitFailed;
    ReaderConnection& reader = command.card.reader;
    if (!checkAndReconnectReader(command.card)) return exitFailed;
    QString result;
    try {
        result = encrypting ? reader.readerEncryptMes(input, args->mode, args->pasPhr, args->groupName)
                            : reader.readerDecryptMes(input, args->mode, args->pasPhr, args->groupName);
    } catch (const std::exception& failure) {
        // The reader is disconnected on the exception path and on the normal one, before anything
        // is reported.
        reader.readerDisconnect();
        printError(exceptionText(failure));
        return exitFailed;
    }
    reader.readerDisconnect();
    // An empty result means the operation failed; the reader's own error text is shown through the
    // interaction.
    if (result.isEmpty()) {
        command.card.ui.showMessage(titleError, reader.readerGetError(), buttonOk);
        return exitFailed;
    }
    // The result goes to command.results with one line end, encoded as UTF-8.
    std::fputs((result + QLatin1Char('\n')).toUtf8().constData(), command.results);
    return exitSuccess;
}

// The name the form would propose for the result, beside the input.
QString proposedOutput(const QString& input, bool encrypting) {
    const QFileInfo info(input);
    // When decrypting, the name stored in the encrypted file's header is preferred. At most
    // readLimit bytes are read, and the name is used only if safePlainFileName accepts it;
    // freeFileName then picks a free name in the input's folder. An unreadable file, a bad header
    // or an exception all fall back to MakeSavedFileName.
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

bool sameFile(const QString& first, const QString& second) {
    // Two paths count as the same file when device and inode match, so a hard link or a symlink to
    // INPUT is caught too. The result is false if either stat fails, for example when OUTPUT does
    // not exist yet.
    struct stat a {};
    struct stat b {};
    return ::stat(QFile::encodeName(first).constData(), &a) == 0 &&
           ::stat(QFile::encodeName(second).constData(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool isStandardInput(const QString& path) { return path == QLatin1String("-"); }

// Standard input as INPUT, copied whole into `folder` (private), as the pipeline reads a file it can size; none,
// with the message, when it cannot be.
std::optional<QString> copyStandardInput(const QTemporaryDir& folder) {
    const QString path = folder.filePath(QStringLiteral("stdin"));
    QFile copy(path);
    bool done = folder.isValid() && copy.open(QIODevice::WriteOnly);
    // The folder and the copy's path are passed to guardWorkingFolder for the length of the copy.
    // The call with empty names afterwards runs whether the copy succeeded or not.
    guardWorkingFolder(QFile::encodeName(folder.path()), QFile::encodeName(path));
    char buffer[1 << 16];
    // The copy reads 64 KiB chunks with read(2) and retries a read interrupted by a signal
    // (EINTR). A read returning 0 is end of input and counts as success; any other error, or a
    // short write, makes the copy fail.
    for (ssize_t count = 0; done;) {
        count = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) {
            done = count == 0;
            break;
        }
        done = copy.write(buffer, count) == count;
    }
    // The copy counts as done only after its data is flushed to the file.
    done = done && copy.flush();
    guardWorkingFolder({}, {});
    if (done) return path;
    printError(QStringLiteral("virel-nx: не удалось прочитать стандартный ввод: ") + copy.errorString());
    return std::nullopt;
}

int runFile(CommandContext& command, const QString& input, std::optional<QString> output, bool encrypting, bool fast) {
    const bool fromStream = isStandardInput(input);
    QFileInfo source(input);
    try {
        // A stream in gives a stream out unless OUTPUT says otherwise.
        if (!output) output = fromStream ? QStringLiteral("-") : proposedOutput(input, encrypting);
    } catch (const std::exception& failure) {
        printError(exceptionText(failure));
        return exitFailed;
    }
    // The check is skipped for "-" as INPUT. An OUTPUT that is INPUT under another name is a usage
    // error, found before the output is opened.
    if (!fromStream && sameFile(input, *output)) {
        printError(QStringLiteral("virel-nx: OUTPUT — это сам INPUT: ") + *output);
        return exitUsage;
    }
    // ResultOutput::to gives either an exit code, when the output is refused (given the --force
    // flag), or the output to write.
    auto chosen = ResultOutput::to(*output, command.force);
    if (const int* refused = std::get_if<int>(&chosen)) return *refused;
    ResultOutput& result = std::get<ResultOutput>(chosen);
    // The pass phrase is asked only after OUTPUT is accepted, so a refused output never prompts.
    auto args = modeArgs(command, encrypting);
    if (!args) return exitFailed;
    std::optional<QTemporaryDir> standardInput;
    // Standard input is copied into a private temporary folder because the job needs a file with a
    // size. The QTemporaryDir lives in `standardInput` until runFile returns, so the copy outlives
    // the job.
    if (fromStream) {
        const auto copied =
            copyStandardInput(standardInput.emplace(QDir::tempPath() + QStringLiteral("/.virel-nx-XXXXXX")));
        if (!copied) return exitFailed;
        source = QFileInfo(*copied);
    }
    // The job writes into the output's working file. finish, given the results stream, completes
    // the output only after the job has succeeded.
    const auto workingPath = result.workingFile();
    if (!workingPath) return exitFailed;
    const EncOperation operation = encrypting ? EncOperation::OpEncrypt : EncOperation::OpDecrypt;
    FilePipeline pipeline;
    // Fast mode is passed on only when encrypting; decryptFile always passes false as well.
    FileJob job{operation,    source.absoluteFilePath(), source.size(),
                *workingPath, std::move(*args),          encrypting && fast};
    if (!runFileJob(command.card, job, pipeline) || !result.finish(command.results)) return exitFailed;
    const QString how = encrypting ? QStringLiteral("зашифрован") : QStringLiteral("расшифрован");
    // The note names the stream for a streamed result and the saved file's name otherwise.
    printNote(result.isStream()
                  ? QStringLiteral("Файл успешно %1 и выведен в %2").arg(how, result.shownName())
                  : QStringLiteral("Файл успешно %1 и сохранён под именем: %2").arg(how, result.shownName()));
    return exitSuccess;
}

}  // namespace

std::optional<QString> inputFileProblem(const QString& path) {
    // "-" is always accepted; a folder or a missing path gives the message.
    if (isStandardInput(path) || QFileInfo(path).isFile()) return std::nullopt;
    return QStringLiteral("нет файла %1").arg(path);
}

int encryptText(CommandContext& command) { return runMessage(command, true); }

int decryptText(CommandContext& command) { return runMessage(command, false); }

int encryptFile(CommandContext& command, const QString& input, std::optional<QString> output, bool fast) {
    return runFile(command, input, std::move(output), true, fast);
}

int decryptFile(CommandContext& command, const QString& input, std::optional<QString> output) {
    return runFile(command, input, std::move(output), false, false);
}
