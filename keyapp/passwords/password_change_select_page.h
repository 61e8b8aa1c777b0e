// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

#include "widgets/screen_context.h"

// "Управление паролями": four tiles, each opening the change page in its mode.
class PasswordChangeSelectPage : public QWidget {
    Q_OBJECT
public:
    explicit PasswordChangeSelectPage(ScreenContext screen, QWidget* parent = nullptr);

private:
    ScreenContext m_screen;
};
