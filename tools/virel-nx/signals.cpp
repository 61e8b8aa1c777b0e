// SPDX-License-Identifier: GPL-3.0-or-later
#include "signals.h"

#include <unistd.h>

#include <csignal>
#include <cstring>

namespace {

constexpr int handledSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr size_t pathCapacity = 4096;

volatile std::sig_atomic_t cancellable = 0;
volatile std::sig_atomic_t cancelled = 0;

// Read by the handler, so written only while the signals are blocked.
int guardedTerminal = -1;
termios guardedSettings{};
char guardedFolder[pathCapacity] = {};
char guardedFile[pathCapacity] = {};

// Everything the handler calls is async-signal-safe: tcsetattr, unlink, rmdir, signal, raise.
void onSignal(int number) {
    if (guardedTerminal >= 0) ::tcsetattr(guardedTerminal, TCSAFLUSH, &guardedSettings);
    if (cancellable) {
        cancelled = 1;
        return;
    }
    if (guardedFile[0] != '\0') ::unlink(guardedFile);
    if (guardedFolder[0] != '\0') ::rmdir(guardedFolder);
    std::signal(number, SIG_DFL);
    std::raise(number);
}

// Runs `change` with the handled signals blocked, so the handler never sees a half-written guard.
template <typename Change>
void withSignalsBlocked(Change change) {
    sigset_t blocked;
    sigset_t previous;
    sigemptyset(&blocked);
    for (const int number : handledSignals) sigaddset(&blocked, number);
    sigprocmask(SIG_BLOCK, &blocked, &previous);
    change();
    sigprocmask(SIG_SETMASK, &previous, nullptr);
}

void copyPath(char (&into)[pathCapacity], const QByteArray& path) {
    const size_t length = path.size() < static_cast<int>(pathCapacity) ? static_cast<size_t>(path.size()) : 0;
    std::memcpy(into, path.constData(), length);
    into[length] = '\0';
}

}  // namespace

void installSignalHandlers() {
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (const int number : handledSignals) sigaddset(&action.sa_mask, number);
    for (const int number : handledSignals) sigaction(number, &action, nullptr);
    // A reader of a result stream that goes away fails the write (EPIPE) instead of ending the process, so the
    // working folder with the plaintext is still removed.
    std::signal(SIGPIPE, SIG_IGN);
}

void setCancellable(bool on) {
    if (on) cancelled = 0;
    cancellable = on ? 1 : 0;
}

bool cancelRequested() { return cancelled != 0; }

void guardTerminal(int fd, const termios* saved) {
    withSignalsBlocked([&] {
        guardedTerminal = saved != nullptr ? fd : -1;
        if (saved != nullptr) guardedSettings = *saved;
    });
}

void guardWorkingFolder(const QByteArray& folder, const QByteArray& file) {
    withSignalsBlocked([&] {
        copyPath(guardedFolder, folder);
        copyPath(guardedFile, file);
    });
}
