// SPDX-License-Identifier: GPL-3.0-or-later
#include "result_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

#include "exit_codes.h"
#include "signals.h"
#include "terminal_interaction.h"

namespace {

// Standard output, a terminal, a pipe: a result that is not a file of its own is written into it as a stream.
bool namesStream(const QString& path) {
    if (isStandardOutput(path)) return true;
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && (S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode));
}

bool writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// Copies the finished result into the stream; false, with the message, when it cannot be written whole.
bool streamResult(const QString& from, const QString& to, FILE* results) {
    std::fflush(results);
    const bool standardOutput = isStandardOutput(to);
    const int fd = standardOutput ? ::fileno(results) : ::open(QFile::encodeName(to).constData(), O_WRONLY | O_CLOEXEC);
    QFile source(from);
    bool done = fd >= 0 && source.open(QIODevice::ReadOnly);
    while (done && !source.atEnd()) {
        const QByteArray chunk = source.read(1 << 16);
        done = !chunk.isEmpty() && writeAll(fd, chunk.constData(), static_cast<size_t>(chunk.size()));
    }
    const int error = errno;
    if (!standardOutput && fd >= 0) ::close(fd);
    if (!done)
        printError(QStringLiteral("Ошибка записи в %1: ").arg(to) + QString::fromLocal8Bit(std::strerror(error)));
    return done;
}

// Puts the finished result in its place. Without `replace` the name must still be free: a file that appeared
// there during the run is kept and the result is not saved.
bool placeResult(const QString& from, const QString& to, bool replace) {
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (replace) {
        if (::rename(source.constData(), target.constData()) == 0) return true;
    } else {
        if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0) return true;
        // File systems without an exclusive rename still have an exclusive link.
        if (errno == EINVAL && ::link(source.constData(), target.constData()) == 0) {
            ::unlink(source.constData());
            return true;
        }
    }
    const int error = errno;
    printError(error == EEXIST
                   ? QStringLiteral("Ошибка создания файла: файл %1 появился во время операции, он не "
                                    "заменён; результат не сохранён")
                         .arg(to)
                   : QStringLiteral("Ошибка создания файла: ") + QString::fromLocal8Bit(std::strerror(error)));
    return false;
}

}  // namespace

// Ours is the results descriptor: descriptor 1 carries standard error once the command runs.
bool isStandardOutput(const QString& path) {
    for (const char* name : {"-", "/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"})
        if (path == QLatin1String(name)) return true;
    return false;
}

std::optional<QString> outputFileProblem(const QString& path, bool force) {
    if (force || namesStream(path) || !QFileInfo::exists(path)) return std::nullopt;
    return QStringLiteral("файл %1 уже есть (--force заменяет его)").arg(path);
}

bool isTerminalOutput(const QString& path) {
    if (isStandardOutput(path)) return ::isatty(STDOUT_FILENO) == 1;
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISCHR(info.st_mode)) return false;
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    const bool terminal = fd >= 0 && ::isatty(fd) == 1;
    if (fd >= 0) ::close(fd);
    return terminal;
}

std::variant<ResultOutput, int> ResultOutput::to(const QString& output, bool force) {
    if (namesStream(output)) return ResultOutput(output, true, force);
    if (const auto problem = outputFileProblem(output, force)) {
        printError(QStringLiteral("virel-nx: ") + *problem);
        return exitUsage;
    }
    const QFileInfo file(output);
    if (!file.isSymLink()) return ResultOutput(output, false, force);
    const QString pointed = file.canonicalFilePath();
    if (pointed.isEmpty()) {
        printError(QStringLiteral("virel-nx: ссылка %1 никуда не ведёт").arg(output));
        return exitUsage;
    }
    return ResultOutput(pointed, false, force);
}

ResultOutput::ResultOutput(QString path, bool stream, bool force)
    : m_path(std::move(path)), m_stream(stream), m_force(force) {}

ResultOutput::~ResultOutput() {
    if (m_working) guardWorkingFolder({}, {});
}

std::optional<QString> ResultOutput::workingFile() {
    // A stream's result waits in the temporary folder; a file's beside it, to be renamed into its place.
    const QFileInfo target(m_path);
    m_working = std::make_unique<QTemporaryDir>((m_stream ? QDir::tempPath() : target.absolutePath()) +
                                                QStringLiteral("/.virel-nx-XXXXXX"));
    if (!m_working->isValid()) {
        printError(QStringLiteral("Ошибка создания файла: ") + m_working->errorString());
        return std::nullopt;
    }
    m_workingFile = m_working->filePath(m_stream ? QStringLiteral("result") : target.fileName());
    guardWorkingFolder(QFile::encodeName(m_working->path()), QFile::encodeName(m_workingFile));
    return m_workingFile;
}

bool ResultOutput::finish(FILE* results) {
    return m_stream ? streamResult(m_workingFile, m_path, results)
                    : placeResult(m_workingFile, QFileInfo(m_path).absoluteFilePath(), m_force);
}

QString ResultOutput::shownName() const {
    return m_stream && isStandardOutput(m_path) ? QStringLiteral("стандартный вывод") : m_path;
}
