// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

#include "base/pas_mode.h"
#include "widgets/screen_context.h"

class EntryField;
class GradientButton;

// Changes one of the device's secrets, or unblocks one with the PUK: the current value (or the PUK), the new value
// and its repetition. Closes itself after a success.
class PasswordChangePage : public QWidget {
    Q_OBJECT
public:
    PasswordChangePage(ScreenContext screen, PasChangeMode mode, QWidget* parent = nullptr);

    EntryField* currentField() const { return m_current; }
    EntryField* newField() const { return m_new; }
    EntryField* repetitionField() const { return m_repetition; }
    GradientButton* okButton() const { return m_ok; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void confirm();
    void showTriesLeft();

    ScreenContext m_screen;
    PasChangeMode m_mode;
    EntryField* m_current;
    EntryField* m_new;
    EntryField* m_repetition;
    GradientButton* m_ok;
    bool m_busy = false;
};
