#include "secret_source.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "signals.h"

namespace {

// The line without its carriage return; the bytes read are wiped.
std::optional<SecretText> toSecretText(std::optional<std::string>& line) {
    if (!line) return std::nullopt;
    if (!line->empty() && line->back() == '\r') line->pop_back();
    SecretText text = SecretText::fromUtf8(*line);
    wipe(*line);
    return text;
}

// Reads up to the line end byte by byte, so nothing after it is taken from a shared descriptor.
std::optional<std::string> readLine(int fd) {
    std::string line;
    // Room for any PIN or pass phrase typed, so the secret is never left behind in storage a growth gave up.
    line.reserve(1024);
    char byte = 0;
    for (;;) {
        const ssize_t count = ::read(fd, &byte, 1);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return line.empty() ? std::nullopt : std::optional<std::string>(line);
        if (byte == '\n') return line;
        line += byte;
    }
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

SecretSource::SecretSource(int fd) : m_fd(fd) {}

SecretSource::~SecretSource() {
    if (m_fd >= 0) ::close(m_fd);
}

std::optional<SecretText> SecretSource::read(const QString& prompt) {
    if (fromTerminal()) return readFromTerminal(prompt, false);
    std::optional<std::string> line = readLine(m_fd);
    return toSecretText(line);
}

std::optional<QString> askTerminal(const QString& prompt) {
    const std::optional<SecretText> answer = readFromTerminal(prompt, true);
    return answer ? std::optional<QString>(answer->toString()) : std::nullopt;
}
