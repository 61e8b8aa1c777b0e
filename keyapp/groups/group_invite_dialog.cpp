// SPDX-License-Identifier: GPL-3.0-or-later
#include "group_invite_dialog.h"

#include <QBoxLayout>
#include <QLineEdit>
#include <QPushButton>

#include "group_dialog.h"
#include "group_input.h"
#include "reader_connection/reader_connection.h"
#include "widgets/entry_field.h"

namespace {

// acceptInvite and any value outside the listed enumerators share the last title.
QString dialogTitle(GroupInviteMode mode) {
    switch (mode) {
        case GroupInviteMode::createRequest:
            return QStringLiteral("Создать запрос");
        case GroupInviteMode::acceptRequest:
            return QStringLiteral("Принять запрос");
        case GroupInviteMode::acceptInvite:
            break;
    }
    return QStringLiteral("Принять приглашение");
}

}  // namespace

// Entries by mode: acceptInvite shows name, pass phrase and invitation. createRequest shows only a
// pass phrase, and acceptRequest only the pasted request.
GroupInviteDialog::GroupInviteDialog(CardContext context, CopyText& clipboard, GroupInviteMode mode,
                                     const QString& groupName, QWidget* parent)
    : TopDialog(parent), m_context(context), m_clipboard(clipboard), m_mode(mode), m_groupName(groupName) {
    setObjectName(QStringLiteral("groupInviteDialog"));
    addTitle(dialogTitle(mode));
    const bool accepting = mode == GroupInviteMode::acceptInvite;
    if (accepting) {
        // This is the only entry whose hint differs from its label.
        m_name = new EntryField(EntryField::Kind::Plain, GroupText::groupName, GroupText::nameHint, groupEntryMaxLength,
                                this);
        contentLayout()->addWidget(m_name);
    }
    if (accepting || mode == GroupInviteMode::createRequest) {
        m_passPhrase = new EntryField(EntryField::Kind::Secret, GroupText::groupPassPhrase, GroupText::groupPassPhrase,
                                      groupEntryMaxLength, this);
        contentLayout()->addWidget(m_passPhrase);
    }
    if (mode != GroupInviteMode::createRequest) {
        const QString& label = accepting ? GroupText::invitationData : GroupText::requestData;
        // The pasted text may be far longer than a name, hence groupDataMaxLength instead of
        // groupEntryMaxLength.
        m_data = new EntryField(EntryField::Kind::Plain, label, label, groupDataMaxLength, this);
        contentLayout()->addWidget(m_data);
    }
    const CancelOk buttons = addCancelOkButtons();
    m_cancelButton = buttons.cancel;
    m_okButton = buttons.ok;

    // Enter moves on to the next entry; in the last one it confirms like "ОК".
    QList<EntryField*> entries;
    // The shown entries are collected in screen order, skipping null ones, so Enter chains from
    // each to the next.
    for (EntryField* entry : {m_name, m_passPhrase, m_data}) {
        if (entry) entries << entry;
    }
    // With three entries this links 0 to 1 and 1 to 2. With one entry no link is made, and Enter
    // there confirms.
    for (int index = 0; index + 1 < entries.size(); ++index)
        moveOnEnter(entries.at(index)->edit(), entries.at(index + 1));
    connect(m_okButton, &QPushButton::clicked, this, &GroupInviteDialog::confirm);
    connect(m_cancelButton, &QPushButton::clicked, this, [this] { finish(Interaction::answerCancel); });
    setCancelAction([this] { finish(Interaction::answerCancel); });
}

void GroupInviteDialog::confirm() {
    // The step talks to the device and shows dialogs; a second press meanwhile is ignored.
    if (m_busy) return;
    // Without a name entry, the selected group's name from the page goes into the invite, which is
    // the group acceptRequest works on.
    GroupInvite invite{m_mode, m_name ? m_name->text() : m_groupName,
                       m_passPhrase ? m_passPhrase->secret() : SecretText(), m_data ? m_data->text() : QString()};
    const GroupEntryProblems problems = checkGroupInvite(m_mode, invite.groupName, invite.passPhrase, invite.data);
    if (m_name) m_name->setProblem(problems.name);
    if (m_passPhrase) m_passPhrase->setProblem(problems.passPhrase);
    // Every shown field is set on each press, so a fixed entry loses its earlier problem line.
    if (m_data) m_data->setProblem(problems.data);
    // A wrapped problem line needs more height than the layout's minimum tells.
    adjustSize();
    if (!problems.none()) return;
    // While m_busy is set, both a second "ОК" and finish are ignored, so a cancel cannot close the
    // dialog during the device step.
    m_busy = true;
    const bool done = runGroupStep(m_context, [&] { return createInvite(m_context, m_clipboard, invite); });
    m_busy = false;
    // The pass phrase is wiped whatever the outcome.
    if (m_passPhrase) wipeEntry(m_passPhrase->edit());
    // A failed step closes the dialog as Cancel instead of leaving it open for another try.
    finish(done ? Interaction::answerOk : Interaction::answerCancel);
}

// Only answerOk maps to Accepted. The string itself is kept for answer().
void GroupInviteDialog::finish(const QString& answer) {
    if (m_busy) return;
    m_answer = answer;
    done(answer == Interaction::answerOk ? Accepted : Rejected);
}
