// SPDX-License-Identifier: GPL-3.0-or-later
#include "group_dialog.h"

#include <QBoxLayout>
#include <QLineEdit>
#include <QPushButton>

#include "base/interaction.h"
#include "card_utils/user_action.h"
#include "group_input.h"
#include "reader_connection/reader_connection.h"
#include "widgets/entry_field.h"

namespace {

// The changePasGroup case breaks out of the switch, so it and any value outside the listed
// enumerators get the pass-phrase title at the end.
QString dialogTitle(GroupChangeMode mode) {
    switch (mode) {
        case GroupChangeMode::createGroup:
            return QStringLiteral("Создать группу");
        case GroupChangeMode::renameGroup:
            return QStringLiteral("Переименовать группу");
        case GroupChangeMode::deleteGroup:
            return QStringLiteral("Удалить группу");
        case GroupChangeMode::changePasGroup:
            break;
    }
    return QStringLiteral("Сменить парольную фразу");
}

}  // namespace

bool runGroupStep(CardContext& context, const std::function<bool()>& step) {
    // It starts false, so a step cut short by an exception reports failure. The second callable is
    // the cleanup that closes the progress and disconnects.
    bool succeeded = false;
    runUserAction(
        context.ui, [&] { succeeded = step(); },
        [&context] {
            context.ui.closeProgress();
            context.reader.readerDisconnect();
        });
    return succeeded;
}

// Entries by mode: createGroup shows a name and a pass phrase, renameGroup only a name,
// changePasGroup only a pass phrase, and deleteGroup none, only the question.
GroupDialog::GroupDialog(CardContext context, GroupChangeMode mode, int position, const QString& groupName,
                         QWidget* parent)
    : TopDialog(parent), m_context(context), m_mode(mode), m_position(position), m_groupName(groupName) {
    setObjectName(QStringLiteral("groupDialog"));
    addTitle(dialogTitle(mode));
    const bool createMode = mode == GroupChangeMode::createGroup;
    if (createMode || mode == GroupChangeMode::renameGroup) {
        const QString& label = createMode ? GroupText::groupName : GroupText::newGroupName;
        // The label doubles as the placeholder hint.
        m_name = new EntryField(EntryField::Kind::Plain, label, label, groupEntryMaxLength, this);
        contentLayout()->addWidget(m_name);
    }
    if (createMode || mode == GroupChangeMode::changePasGroup) {
        const QString& label = createMode ? GroupText::groupPassPhrase : GroupText::newPassPhrase;
        m_passPhrase = new EntryField(EntryField::Kind::Secret, label, label, groupEntryMaxLength, this);
        contentLayout()->addWidget(m_passPhrase);
    }
    // With no entries, checkGroupChange finds nothing for deleteGroup, so "ОК" goes straight to
    // the device.
    if (mode == GroupChangeMode::deleteGroup) addText(deleteQuestion(groupName));
    const CancelOk buttons = addCancelOkButtons();
    m_cancelButton = buttons.cancel;
    m_okButton = buttons.ok;

    // Enter in the name moves on to the pass phrase where one follows; in the last entry it confirms like "ОК".
    if (m_name && m_passPhrase) moveOnEnter(m_name->edit(), m_passPhrase);
    connect(m_okButton, &QPushButton::clicked, this, &GroupDialog::confirm);
    // Both the button and the dialog's own cancel action go through finish, so neither closes the
    // dialog while a change runs.
    connect(m_cancelButton, &QPushButton::clicked, this, [this] { finish(Interaction::answerCancel); });
    setCancelAction([this] { finish(Interaction::answerCancel); });
}

void GroupDialog::confirm() {
    // The change talks to the device and shows dialogs; a second press meanwhile is ignored.
    if (m_busy) return;
    // The change is built before the check. A mode without an entry carries an empty name or
    // secret, which the check for that mode never looks at.
    GroupChange change{m_mode, m_position, m_groupName, m_name ? m_name->text() : QString(),
                       m_passPhrase ? m_passPhrase->secret() : SecretText()};
    const GroupEntryProblems problems = checkGroupChange(m_mode, change.name, change.passPhrase);
    // Each press sets every shown field's problem, so an entry fixed since the last press loses
    // its old line.
    if (m_name) m_name->setProblem(problems.name);
    if (m_passPhrase) m_passPhrase->setProblem(problems.passPhrase);
    // A wrapped problem line needs more height than the layout's minimum tells.
    adjustSize();
    if (!problems.none()) return;
    // m_busy also blocks finish, so a cancel during the device step cannot close the dialog in the
    // middle of the change.
    m_busy = true;
    const bool changed = runGroupStep(m_context, [&] { return changeGroup(m_context, change); });
    m_busy = false;
    // The pass phrase is wiped after success and failure alike.
    if (m_passPhrase) wipeEntry(m_passPhrase->edit());
    // A failed change closes the dialog as Cancel rather than keeping it open for another try.
    finish(changed ? Interaction::answerOk : Interaction::answerCancel);
}

void GroupDialog::finish(const QString& answer) {
    if (m_busy) return;
    m_answer = answer;
    // Only answerOk maps to Accepted. Any other answer rejects, and answer() returns the string as
    // stored.
    done(answer == Interaction::answerOk ? Accepted : Rejected);
}
