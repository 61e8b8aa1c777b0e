// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <termios.h>

#include <QByteArray>

// SIGINT, SIGTERM and SIGHUP. During a file operation they cancel it, and the operation removes its partial output
// on its way out; at any other time they put the terminal's echo back, remove the working folder of a file command
// and end the process as the signal would.
void installSignalHandlers();

// While on, a signal cancels the file operation instead of ending the process.
void setCancellable(bool on);
// Whether a signal asked to cancel since the last setCancellable(true).
bool cancelRequested();

// The terminal whose echo a signal puts back; a null `saved` forgets it.
void guardTerminal(int fd, const termios* saved);

// The working folder (and the one file it may hold) that a signal outside a file operation removes; empty paths
// forget them.
void guardWorkingFolder(const QByteArray& folder, const QByteArray& file);
