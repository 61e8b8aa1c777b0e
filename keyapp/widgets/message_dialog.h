// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "top_dialog.h"

class QPushButton;

// Title, optional text, an optional cancelling button on the left and the confirming button on the right.
// answer() is "OK" for the confirming button and "Cancel" for the other. The back action leaves it open unless the
// cancelling button only refuses ("Отмена"): then Escape answers as that button does. The window's close
// button of a dialog with one button answers as that button: there is no other answer to give.
class MessageDialog : public TopDialog {
    Q_OBJECT
public:
    MessageDialog(const QString& title, const QString& text, const QString& okLabel, const QString& cancelLabel,
                  QWidget* parent);

    // Escape and the window's close button close it without a choice, answering "Dismissed": a question on the way
    // out, whose refusal acts ("Нет" leaves unsaved changes behind), so that the user can still stay.
    void allowDismissing();

    QString answer() const { return m_answer; }
    QPushButton* okButton() const { return m_okButton; }
    QPushButton* cancelButton() const { return m_cancelButton; }

private:
    void finish(const QString& answer);

    QString m_answer;
    QPushButton* m_okButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
};
