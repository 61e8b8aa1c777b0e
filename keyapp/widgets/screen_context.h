// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/appl_settings.h"
#include "base/card_context.h"
#include "navigator.h"
#include "screens.h"

class QSettings;

namespace hostkit {
class BinaryMessenger;
}

// What a screen gets from the shell: where to navigate, the device flows' context and the settings.
struct ScreenContext {
    Navigator& navigator;
    Screens& screens;
    CardContext card;
    // The store, and the values the encryption forms read at each operation.
    QSettings& settings;
    ApplSettings& applSettings;
    // Where the clipboard plug-in's channel is.
    hostkit::BinaryMessenger* messenger;
};
