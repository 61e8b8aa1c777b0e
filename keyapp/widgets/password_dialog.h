#pragma once

#include <functional>

#include "card_utils/interaction.h"
#include "card_utils/pas_mode.h"
#include "top_dialog.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

// The prompt for one of the device's secrets. "ОК" (Enter, the default button) with a non-empty entry runs the
// confirmation routine; an empty entry is refused under the field. "Отмена" and Escape close it with "Cancel".
class PasswordDialog : public TopDialog {
    Q_OBJECT
public:
    using Confirm = std::function<PromptVerdict(const QString& entry)>;
    // Opens the page behind "Забыли или заблокировали ...?".
    using ForgotAction = std::function<void(PasMode mode, QWidget* prompt)>;

    PasswordDialog(PasMode mode, Confirm confirm, ForgotAction forgot, QWidget* parent);

    QLineEdit* entryField() const { return m_entry; }
    QLabel* errorLabel() const { return m_error; }
    QPushButton* okButton() const { return m_okButton; }
    QPushButton* cancelButton() const { return m_cancelButton; }

private:
    void confirmEntry();
    void toggleVisibility();

    PasMode m_mode;
    Confirm m_confirm;
    QLineEdit* m_entry;
    QToolButton* m_eyeButton;
    QLabel* m_error;
    QPushButton* m_okButton;
    QPushButton* m_cancelButton;
    bool m_busy = false;
};
