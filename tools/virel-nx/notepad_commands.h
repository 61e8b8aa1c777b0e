// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdio>

#include "base/card_context.h"

// `notepad show`: opens the notepad with the PIN or the notepad password and prints its tables on results; secret
// values as "***" unless reveal. With json, one line:
// {"tables":[{"name":…,"records":[[{"name":…,"value":…,"type":"text"|"url"|"secret"},…],…]},…]}
int showNotepad(CardContext& card, FILE* results, bool reveal, bool json);

// `notepad clear`: the question, then the erase password through the prompt.
int clearNotepad(CardContext& card);
