// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

#include "base/interaction.h"
#include "base/pas_mode.h"
#include "top_dialog.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

// The prompt for one of the device's secrets. "ОК" (Enter, the default button) with a non-empty entry runs the
// confirmation routine; an empty entry is refused under the field. "Отмена" and Escape close it with "Cancel".
// Under the field it shows the tries left, in the warning colour at the last one and when blocked; a blocked secret
// takes no entry and leaves the user the link and "Отмена".
class PasswordDialog : public TopDialog {
    Q_OBJECT
public:
    using Confirm = std::function<PromptVerdict(const SecretText& entry)>;
    // Opens the page behind "Забыли или заблокировали ...?".
    using ForgotAction = std::function<void(PasMode mode, QWidget* prompt)>;
    // The tries the secret has left, asked on opening and after each refused entry: 0 blocked, negative unknown.
    using TriesLeft = std::function<int()>;

    PasswordDialog(PasMode mode, Confirm confirm, ForgotAction forgot, QWidget* parent, TriesLeft triesLeft = {});

    QLineEdit* entryField() const { return m_entry; }
    QLabel* errorLabel() const { return m_error; }
    QLabel* triesLabel() const { return m_tries; }
    QPushButton* okButton() const { return m_okButton; }
    QPushButton* cancelButton() const { return m_cancelButton; }

    // However it closes, the entry is cleared: the secret does not stay in a hidden widget.
    void done(int result) override;

private:
    void confirmEntry();
    void showTriesLeft();
    void focusFirstControl();

    PasMode m_mode;
    Confirm m_confirm;
    TriesLeft m_triesLeft;
    QLineEdit* m_entry;
    QToolButton* m_eyeButton;
    QLabel* m_tries;
    QLabel* m_error;
    QPushButton* m_link = nullptr;
    QPushButton* m_okButton;
    QPushButton* m_cancelButton;
    bool m_busy = false;
};
