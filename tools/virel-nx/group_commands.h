// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>
#include <optional>

#include "commands.h"

// `groups [list]`, `groups create NAME`, `rename NAME NEW`, `delete NAME`, `pass-phrase NAME`, `request`,
// `invite NAME REQUEST`, `accept NAME INVITATION`: the group dialogs' own operations. A request or invitation made
// goes to results instead of the clipboard. The list with json is one line [{"name":…,"role":"admin"|"member"},…].
int runGroupCommand(CommandContext& command, const QStringList& arguments, bool json);
