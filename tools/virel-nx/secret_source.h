// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <optional>

#include "base/secret_text.h"

// Where a secret comes from: a file descriptor a script handed over (one line each), or the terminal without echo.
class SecretSource {
public:
    // fd < 0: the terminal. option names the source in messages ("--pin-fd").
    SecretSource(int fd, QString option);
    ~SecretSource();
    SecretSource(const SecretSource&) = delete;
    SecretSource& operator=(const SecretSource&) = delete;

    // Whether an empty line is a secret: only a pass phrase may be one, and only where the form allows it.
    enum class EmptyLine { refused, allowed };

    bool fromTerminal() const { return m_fd < 0; }
    // The next line without its line end; none at the end of input or without a terminal. A line that is not UTF-8,
    // longer than any field takes or (unless allowed) empty is refused before anyone sees it: none, with a message
    // naming the option, and secretRefused() is set.
    std::optional<SecretText> read(const QString& prompt, EmptyLine empty = EmptyLine::refused);

private:
    int m_fd;
    QString m_option;
};

// Whether a secret's line was refused: the command is then a usage error, whatever became of it.
bool secretRefused();

// A question answered on the terminal; none without one.
std::optional<QString> askTerminal(const QString& prompt);
