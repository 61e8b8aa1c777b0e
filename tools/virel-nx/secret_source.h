#pragma once

#include <QString>
#include <optional>

#include "base/secret_text.h"

// Where a secret comes from: a file descriptor a script handed over (one line each), or the terminal without echo.
class SecretSource {
public:
    // fd < 0: the terminal.
    explicit SecretSource(int fd);
    ~SecretSource();
    SecretSource(const SecretSource&) = delete;
    SecretSource& operator=(const SecretSource&) = delete;

    bool fromTerminal() const { return m_fd < 0; }
    // The next line without its line end; none at the end of input or without a terminal.
    std::optional<SecretText> read(const QString& prompt);

private:
    int m_fd;
};

// A question answered on the terminal; none without one.
std::optional<QString> askTerminal(const QString& prompt);
