// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

// Waits the given number of milliseconds. Flows and the reader client take it as a parameter so that tests can
// run their waits without sleeping.
using Pause = std::function<void(int ms)>;

// Waits while the event loop keeps running, so the window keeps painting and dialogs stay usable.
void waitKeepingUiAlive(int ms);
