// SPDX-License-Identifier: GPL-3.0-or-later
#include "secret_source.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "base/plural.h"
#include "base/utf8.h"
#include "signals.h"
#include "terminal_interaction.h"

namespace {

// The longest entry any field takes, in characters.
constexpr int longestSecret = 255;
// Bytes of a line past which it is too long, whatever its characters: four a character, and a carriage return.
constexpr size_t lineByteLimit = 4 * longestSecret + 1;

bool lineRefused = false;

// The line without its carriage return; the bytes read are wiped.
std::optional<SecretText> toSecretText(std::optional<std::string>& line) {
    if (!line) return std::nullopt;
    if (!line->empty() && line->back() == '\r') line->pop_back();
    SecretText text = SecretText::fromUtf8(*line);
    wipe(*line);
    return text;
}

// Reads up to the line end byte by byte, so nothing after it is taken from a shared descriptor. Stops one byte past
// lineByteLimit: such a line is refused whole, and its rest is never read.
std::optional<std::string> readLine(int fd) {
    std::string line;
    // Room for the longest line, so the secret is never left behind in storage a growth gave up.
    line.reserve(lineByteLimit + 1);
    char byte = 0;
    while (line.size() <= lineByteLimit) {
        const ssize_t count = ::read(fd, &byte, 1);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return line.empty() ? std::nullopt : std::optional<std::string>(line);
        if (byte == '\n') return line;
        line += byte;
    }
    return line;
}

// Why the line cannot be a secret; empty when it can.
QString lineProblem(const SecretText& line, SecretSource::EmptyLine empty) {
    const QString tooLong = QStringLiteral("длиннее %1").arg(countedNoun(longestSecret, Nouns::charactersGenitive));
    if (line.utf8().size() > 4 * size_t(longestSecret)) return tooLong;
    if (!isUtf8(line.utf8())) return QStringLiteral("не является текстом в UTF-8");
    if (line.length() > longestSecret) return tooLong;
    if (line.isEmpty() && empty == SecretSource::EmptyLine::refused) return QStringLiteral("пуста");
    return {};
}

std::optional<SecretText> readFromTerminal(const QString& prompt, bool echo) {
    const int tty = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
    if (tty < 0) return std::nullopt;
    termios saved{};
    const bool hide = !echo && ::tcgetattr(tty, &saved) == 0;
    if (hide) {
        // Echo goes before the prompt shows, or what is typed as soon as it shows could be echoed. Ctrl-C or a
        // signal at the prompt must not leave the terminal without echo.
        guardTerminal(tty, &saved);
        termios silent = saved;
        silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(tty, TCSAFLUSH, &silent);
    }
    const QByteArray text = prompt.toUtf8();
    std::optional<std::string> line;
    if (::write(tty, text.constData(), static_cast<size_t>(text.size())) >= 0) line = readLine(tty);
    if (hide) {
        ::tcsetattr(tty, TCSAFLUSH, &saved);
        guardTerminal(tty, nullptr);
        [[maybe_unused]] const ssize_t ignored = ::write(tty, "\n", 1);
    }
    ::close(tty);
    return toSecretText(line);
}

}  // namespace

SecretSource::SecretSource(int fd, QString option) : m_fd(fd), m_option(std::move(option)) {}

SecretSource::~SecretSource() {
    if (m_fd >= 0) ::close(m_fd);
}

std::optional<SecretText> SecretSource::read(const QString& prompt, EmptyLine empty) {
    std::optional<SecretText> line;
    if (fromTerminal()) {
        line = readFromTerminal(prompt, false);
    } else {
        std::optional<std::string> bytes = readLine(m_fd);
        line = toSecretText(bytes);
    }
    if (!line) return std::nullopt;
    const QString problem = lineProblem(*line, empty);
    if (problem.isEmpty()) return line;
    lineRefused = true;
    printError(
        QStringLiteral("virel-nx: %1: %2 строка %3")
            .arg(m_option, fromTerminal() ? QStringLiteral("введённая") : QStringLiteral("прочитанная"), problem));
    return std::nullopt;
}

bool secretRefused() { return lineRefused; }

std::optional<QString> askTerminal(const QString& prompt) {
    const std::optional<SecretText> answer = readFromTerminal(prompt, true);
    return answer ? std::optional<QString>(answer->toString()) : std::nullopt;
}
