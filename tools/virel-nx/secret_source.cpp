#include "secret_source.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

// Reads up to the line end byte by byte, so nothing after it is taken from a shared descriptor.
std::optional<std::string> readLine(int fd) {
    std::string line;
    char byte = 0;
    for (;;) {
        const ssize_t count = ::read(fd, &byte, 1);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return line.empty() ? std::nullopt : std::optional<std::string>(line);
        if (byte == '\n') return line;
        line += byte;
    }
}

std::optional<QString> readFromTerminal(const QString& prompt, bool echo) {
    const int tty = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
    if (tty < 0) return std::nullopt;
    const QByteArray text = prompt.toUtf8();
    if (::write(tty, text.constData(), static_cast<size_t>(text.size())) < 0) {
        ::close(tty);
        return std::nullopt;
    }
    termios saved{};
    const bool hide = !echo && ::tcgetattr(tty, &saved) == 0;
    if (hide) {
        termios silent = saved;
        silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(tty, TCSAFLUSH, &silent);
    }
    const std::optional<std::string> line = readLine(tty);
    if (hide) {
        ::tcsetattr(tty, TCSAFLUSH, &saved);
        [[maybe_unused]] const ssize_t ignored = ::write(tty, "\n", 1);
    }
    ::close(tty);
    if (!line) return std::nullopt;
    std::string value = *line;
    if (!value.empty() && value.back() == '\r') value.pop_back();
    return QString::fromStdString(value);
}

}  // namespace

SecretSource::SecretSource(int fd) : m_fd(fd) {}

SecretSource::~SecretSource() {
    if (m_fd >= 0) ::close(m_fd);
}

std::optional<QString> SecretSource::read(const QString& prompt) {
    if (fromTerminal()) return readFromTerminal(prompt, false);
    const std::optional<std::string> line = readLine(m_fd);
    if (!line) return std::nullopt;
    std::string value = *line;
    if (!value.empty() && value.back() == '\r') value.pop_back();
    return QString::fromStdString(value);
}

std::optional<QString> askTerminal(const QString& prompt) { return readFromTerminal(prompt, true); }
