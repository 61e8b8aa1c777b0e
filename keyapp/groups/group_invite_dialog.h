// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include "base/card_context.h"
#include "base/interaction.h"
#include "group_operations.h"
#include "widgets/top_dialog.h"

class CopyText;
class EntryField;
class QPushButton;

// One step of the exchange as text: make a request, turn a pasted request into an invitation, or accept a pasted
// invitation. "ОК" checks the entries, then runs the step; the dialog closes with "OK" after a success and "Cancel"
// after a device error or "Отмена".
class GroupInviteDialog : public TopDialog {
    Q_OBJECT
public:
    // groupName: the selected group (for acceptRequest).
    GroupInviteDialog(CardContext context, CopyText& clipboard, GroupInviteMode mode, const QString& groupName,
                      QWidget* parent);

    QString answer() const { return m_answer; }
    // The entries this mode shows; null when it has none.
    EntryField* nameField() const { return m_name; }
    EntryField* passPhraseField() const { return m_passPhrase; }
    EntryField* dataField() const { return m_data; }
    QPushButton* okButton() const { return m_okButton; }
    QPushButton* cancelButton() const { return m_cancelButton; }

private:
    void confirm();
    void finish(const QString& answer);

    CardContext m_context;
    CopyText& m_clipboard;
    GroupInviteMode m_mode;
    QString m_groupName;
    EntryField* m_name = nullptr;
    EntryField* m_passPhrase = nullptr;
    EntryField* m_data = nullptr;
    QPushButton* m_okButton;
    QPushButton* m_cancelButton;
    QString m_answer = Interaction::answerCancel;
    bool m_busy = false;
};
