// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "top_dialog.h"

// "Подключение ВИРЕЛ": the caller's text, "USB" and "NFC" side by side and "Отмена" below.
// answer() is "USB", "NFC" or "Cancel"; Escape answers as "Отмена".
class ConnectMessage : public TopDialog {
    Q_OBJECT
public:
    ConnectMessage(const QString& text, QWidget* parent);

    QString answer() const { return m_answer; }

private:
    void finish(const QString& answer);

    QString m_answer;
};
