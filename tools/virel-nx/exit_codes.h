// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

// Exit codes of virel-nx, the same for every command.
enum ExitCode : int {
    exitSuccess = 0,
    exitFailed = 1,
    // A bad option or argument, a missing input or an existing output without --force, several tokens and no
    // --serial.
    exitUsage = 2,
    // No token attached, or no PC/SC service.
    exitNoDevice = 3,
    // A secret refused, or blocked.
    exitSecretRefused = 4,
    exitBusy = 5,
    // A signal cancelled the operation (128 + SIGINT, as a shell reports it).
    exitInterrupted = 130,
};

// The exit code of a command that failed with the reader client's result code.
ExitCode exitCodeForResult(int64_t resultCode);

// The table of exit codes as --help shows it.
extern const char exitCodeTable[];
