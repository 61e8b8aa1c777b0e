// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <cstdio>
#include <optional>

#include "base/appl_settings.h"
#include "base/card_context.h"
#include "base/work_mode.h"
#include "exit_codes.h"
#include "secret_source.h"

// What every device command of the command line works with.
struct CommandContext {
    CardContext& card;
    const ApplSettings& settings;
    WorkMode workMode;
    QString group;
    SecretSource& passPhraseSource;
    // Results go here; standard output belongs to the plug-in's log.
    FILE* results;
    // An existing OUTPUT may be replaced (never the INPUT itself).
    bool force = false;
};

// Why a file a command reads is not there; none when it is.
std::optional<QString> inputFileProblem(const QString& path);

int encryptText(CommandContext& command);
int decryptText(CommandContext& command);
int encryptFile(CommandContext& command, const QString& input, std::optional<QString> output, bool fast);
int decryptFile(CommandContext& command, const QString& input, std::optional<QString> output);
