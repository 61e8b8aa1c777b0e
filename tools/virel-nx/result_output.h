// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>
#include <optional>
#include <variant>

// The names of standard output: -, /dev/stdout and the like.
bool isStandardOutput(const QString& path);

// Why a file a command writes may not be written: it exists, and force does not allow replacing it. A stream
// (standard output, a character device, a FIFO) is written, never replaced.
std::optional<QString> outputFileProblem(const QString& path, bool force);

// Whether OUTPUT is a terminal: standard output's or one named.
bool isTerminalOutput(const QString& path);

// Where a command's result goes. It grows in a private working folder and, once complete, takes the place of the file
// OUTPUT names or is copied into the stream OUTPUT names (standard output, a terminal, a pipe). Without force a file
// that appeared meanwhile is kept; a link is written through: the result takes the place of the file it points to,
// and the link stays.
class ResultOutput {
public:
    // The output OUTPUT names; otherwise the exit code, the reason told.
    static std::variant<ResultOutput, int> to(const QString& output, bool force);

    ResultOutput(ResultOutput&&) = default;
    ResultOutput& operator=(ResultOutput&&) = default;
    ~ResultOutput();

    bool isStream() const { return m_stream; }
    // The file the output resolves to (a link's target), or the stream as named.
    const QString& path() const { return m_path; }
    // The file to write the result into, named as the output; none, the reason told, when the working folder cannot
    // be made. A signal removes the folder.
    std::optional<QString> workingFile();
    // Puts the finished result in its place, or copies it into the stream (standard output is results); false, the
    // reason told, when it cannot.
    bool finish(FILE* results);
    // The success note's words for where the result went.
    QString shownName() const;

private:
    ResultOutput(QString path, bool stream, bool force);

    QString m_path;
    bool m_stream;
    bool m_force;
    std::unique_ptr<QTemporaryDir> m_working;
    QString m_workingFile;
};
