// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <functional>

#include "base/card_context.h"
#include "base/interaction.h"
#include "group_operations.h"
#include "widgets/top_dialog.h"

class EntryField;
class QPushButton;

// Create, rename, change the pass phrase of or delete a group. "ОК" checks the entries, then runs the change; the
// dialog closes with "OK" after a success and "Cancel" after a device error or "Отмена".
class GroupDialog : public TopDialog {
    Q_OBJECT
public:
    // position and groupName: the selected group (not for createGroup).
    GroupDialog(CardContext context, GroupChangeMode mode, int position, const QString& groupName, QWidget* parent);

    QString answer() const { return m_answer; }
    // The entries this mode shows; null when it has none.
    EntryField* nameField() const { return m_name; }
    EntryField* passPhraseField() const { return m_passPhrase; }
    QPushButton* okButton() const { return m_okButton; }
    QPushButton* cancelButton() const { return m_cancelButton; }

private:
    void confirm();
    void finish(const QString& answer);

    CardContext m_context;
    GroupChangeMode m_mode;
    int m_position;
    QString m_groupName;
    EntryField* m_name = nullptr;
    EntryField* m_passPhrase = nullptr;
    QPushButton* m_okButton;
    QPushButton* m_cancelButton;
    QString m_answer = Interaction::answerCancel;
    bool m_busy = false;
};

// Runs a dialog's device step; an exception that escapes it is shown, and the progress closed and the device
// disconnected. True when the step succeeded.
bool runGroupStep(CardContext& context, const std::function<bool()>& step);
