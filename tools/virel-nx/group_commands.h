#pragma once

#include <QStringList>
#include <optional>

#include "commands.h"

// What is wrong with the arguments after `groups`; none when they name a group command with its arguments.
std::optional<QString> groupUsageProblem(const QStringList& arguments);

// `groups [list]`, `groups create NAME`, `rename NAME NEW`, `delete NAME`, `pass-phrase NAME`, `request`,
// `invite NAME REQUEST`, `accept NAME INVITATION`: the group dialogs' own operations. A request or invitation made
// goes to results instead of the clipboard.
int runGroupCommand(CommandContext& command, const QStringList& arguments);
