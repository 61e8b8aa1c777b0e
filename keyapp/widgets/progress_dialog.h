// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "top_dialog.h"

// "Операция выполняется..." or "Подключение..." in 20-point type; only its owner closes it.
class ProgressDialog : public TopDialog {
    Q_OBJECT
public:
    ProgressDialog(const QString& text, QWidget* parent);
};
