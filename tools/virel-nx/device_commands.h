// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdio>

#include "base/card_context.h"
#include "base/pas_mode.h"
#include "secret_source.h"

// `password MODE`: the current value (or the PUK) and the new one, the new one twice on a terminal.
int changeSecret(CardContext& card, PasChangeMode mode, SecretSource& current, SecretSource& fresh);

// `device`: what the device tells without any secret, one `key: value` a line on results; with json one object
// {"chip":…,"erase-tries":N,"note-tries":N,"notepad-policy":"pin"|"password","notepad-size":N,"pin-tries":N,
// "puk-tries":N,"serial":…,"version":N}, null where unknown, tries 0 when blocked.
int showDevice(CardContext& card, FILE* results, bool json);

// `device wipe` and `device new-ds-key`: the question, then the erase password or the PUK through the prompt.
int wipe(CardContext& card);
int newDsKey(CardContext& card);
