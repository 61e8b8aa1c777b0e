// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

#include "base/card_context.h"

// "Сменить ключ ДС" is offered from this device version on.
inline constexpr int64_t firstDsKeyChangeVersion = 18;

// "Очистить устройство": asks for confirmation and the erase password, then wipes keys, groups and notepad. True
// when the device was wiped.
bool wipeDevice(CardContext& context);

// "Сменить ключ ДС": asks for confirmation and the PUK, then makes a new DS key. True when it was changed.
bool changeDsKey(CardContext& context);
