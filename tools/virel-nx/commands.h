#pragma once

#include <QString>
#include <cstdio>
#include <optional>

#include "base/appl_settings.h"
#include "base/card_context.h"
#include "base/work_mode.h"
#include "secret_source.h"

// Exit codes of virel-nx.
enum ExitCode : int { exitSuccess = 0, exitFailed = 1, exitUsage = 2 };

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

int encryptText(CommandContext& command);
int decryptText(CommandContext& command);
int encryptFile(CommandContext& command, const QString& input, std::optional<QString> output, bool fast);
int decryptFile(CommandContext& command, const QString& input, std::optional<QString> output);
