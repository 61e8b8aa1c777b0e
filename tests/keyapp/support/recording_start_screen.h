// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include "card_utils/start_sequence.h"

// A start screen that records what the start sequences asked of it.
class RecordingStartScreen : public StartScreen {
public:
    void setStatusText(const QString& text) override { status = text; }
    void openPukChangePage() override { ++pukPages; }
    void openMainPage() override { ++mainPages; }

    QString status;
    int pukPages = 0;
    int mainPages = 0;
};
