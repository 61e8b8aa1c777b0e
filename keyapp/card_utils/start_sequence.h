// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include "base/card_context.h"

// What the start sequences need of the start screen.
class StartScreen {
public:
    virtual ~StartScreen() = default;
    virtual void setStatusText(const QString& text) = 0;
    // Opens the PUK change page and returns once it is closed.
    virtual void openPukChangePage() = 0;
    // Replaces the start screen by the main page; the PIN has been verified.
    virtual void openMainPage() = 0;
};

// "Старт с USB" and "Старт с NFC": connect, warn about the factory PUK, ask for the PIN, open the main page.
void startAppl(CardContext& context, StartScreen& screen);
void startApplNFC(CardContext& context, StartScreen& screen);
