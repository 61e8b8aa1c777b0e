#pragma once

#include <cstdio>

#include "base/card_context.h"
#include "base/pas_mode.h"
#include "secret_source.h"

// `password MODE`: the current value (or the PUK) and the new one, the new one twice on a terminal.
int changeSecret(CardContext& card, PasChangeMode mode, SecretSource& current, SecretSource& fresh);

// `device`: what the device tells without any secret, one `key: value` a line on results.
int showDevice(CardContext& card, FILE* results);

// `device wipe` and `device new-ds-key`: the question, then the erase password or the PUK through the prompt.
int wipe(CardContext& card);
int newDsKey(CardContext& card);
