// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <optional>

// The completion script for the shell (bash, zsh or fish), made from the command table: commands, a family's
// commands, each command's options, an option's values where they are few, and file arguments as files. None for
// another shell.
std::optional<QString> completionScript(const QString& shell);
