// SPDX-License-Identifier: GPL-3.0-or-later
#include "password_dialog.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include "base/texts.h"
#include "buttons.h"
#include "entry_field.h"

namespace {

// The entry holds at most this many characters.
constexpr int maxEntryLength = 255;

// Only the PIN and the password get a link; for PUK and Clear the text is empty, and the
// constructor then adds no link.
QString forgotLinkText(PasMode mode) {
    switch (mode) {
        case PasMode::ModePIN:
            return QStringLiteral("Забыли или заблокировали ПИН?");
        case PasMode::ModePasNote:
            return QStringLiteral("Забыли или заблокировали пароль?");
        case PasMode::ModePUK:
        case PasMode::ModeClear:
            break;
    }
    return {};
}

}  // namespace

PasswordDialog::PasswordDialog(PasMode mode, Confirm confirm, ForgotAction forgot, QWidget* parent, TriesLeft triesLeft)
    : TopDialog(parent), m_mode(mode), m_confirm(std::move(confirm)), m_triesLeft(std::move(triesLeft)) {
    setObjectName(QStringLiteral("passwordDialog"));
    const QString title = pasModeTitle(mode);
    addTitle(title);

    auto* fieldRow = new QHBoxLayout;
    m_entry = new QLineEdit(this);
    m_entry->setObjectName(QStringLiteral("passwordEntry"));
    m_entry->setPlaceholderText(SharedText::enterPrefix + title);
    m_entry->setAccessibleName(SharedText::enterPrefix + title);
    m_entry->setMaxLength(maxEntryLength);
    fieldRow->addWidget(m_entry);
    m_eyeButton = makeEyeButton(m_entry, passwordEyeTexts, this);
    fieldRow->addWidget(m_eyeButton);
    contentLayout()->addLayout(fieldRow);

    m_tries = makeTriesLeftLabel(this);
    contentLayout()->addWidget(m_tries);

    m_error = makeProblemLabel(m_entry, this);
    contentLayout()->addWidget(m_error);

    const QString linkText = forgotLinkText(mode);
    // The link needs both a text for the mode and a callback; without either, focusFirstControl
    // falls back to the cancel button.
    if (!linkText.isEmpty() && forgot) {
        m_link = makeLinkButton(linkText, this);
        // The callback is moved into the lambda, which now owns it; a press while a confirmation
        // runs is ignored.
        connect(m_link, &QPushButton::clicked, this, [this, forgot = std::move(forgot)] {
            if (m_busy) return;
            forgot(m_mode, this);
            // Back from the page above it: the user goes on typing here.
            m_entry->setFocus();
        });
        contentLayout()->addWidget(m_link, 0, Qt::AlignLeft);
    }

    // The button pair comes from TopDialog; both pointers must be set before showTriesLeft runs,
    // since it disables the OK button.
    const CancelOk buttons = addCancelOkButtons();
    m_cancelButton = buttons.cancel;
    m_okButton = buttons.ok;

    connect(m_okButton, &QPushButton::clicked, this, &PasswordDialog::confirmEntry);
    // Cancel and Escape do nothing while the confirmation routine runs, so the dialog cannot close
    // beneath it.
    connect(m_cancelButton, &QPushButton::clicked, this, [this] {
        if (!m_busy) done(Rejected);
    });
    setCancelAction([this] {
        if (!m_busy) done(Rejected);
    });

    showTriesLeft();
    focusFirstControl();
}

void PasswordDialog::showTriesLeft() {
    // Without a callback the count is -1: the label stays hidden and nothing is blocked.
    const int tries = m_triesLeft ? m_triesLeft() : -1;
    ::showTriesLeft(m_tries, m_mode, tries);
    const bool blocked = tries == 0;
    // At 0 the secret is blocked: any typed text is wiped, and the entry, eye and OK are disabled.
    // At 2 all three are enabled again.
    if (blocked) wipeEntry(m_entry);
    m_entry->setEnabled(!blocked);
    m_eyeButton->setEnabled(!blocked);
    m_okButton->setEnabled(!blocked);
}

// With the entry disabled, the focus goes to the link when there is one, otherwise to the cancel
// button.
void PasswordDialog::focusFirstControl() {
    if (m_entry->isEnabled())
        m_entry->setFocus();
    else if (m_link)
        m_link->setFocus();
    else
        m_cancelButton->setFocus();
}

void PasswordDialog::done(int result) {
    // Wiping comes before the base class closes, whichever way the dialog ends, Accepted or
    // Rejected.
    wipeEntry(m_entry);
    TopDialog::done(result);
}

void PasswordDialog::confirmEntry() {
    // The confirmation talks to the device and may show dialogs; a second press meanwhile is ignored.
    if (m_busy) return;
    // The text is copied into a SecretText before it is passed on to the confirmation routine.
    const SecretText entry(m_entry->text());
    if (entry.isEmpty()) {
        m_error->setText(SharedText::mustEnterPrefix + pasModeTitle(m_mode));
        m_error->show();
        m_entry->setFocus();
        return;
    }
    m_error->hide();
    // m_busy is set only for the duration of the confirmation call, which the Cancel, Escape and
    // link handlers check.
    m_busy = true;
    const PromptVerdict verdict = m_confirm(entry);
    m_busy = false;
    switch (verdict) {
        case PromptVerdict::Close:
            // Accepted goes through the overridden done, so the entry is wiped here too.
            done(Accepted);
            return;
        case PromptVerdict::ClearEntry:
            wipeEntry(m_entry);
            break;
        case PromptVerdict::KeepEntry:
            break;
    }
    // After a refused entry the tries are asked again: if the count is now 0 the entry is
    // disabled, and the focus moves to the link or to cancel.
    showTriesLeft();
    focusFirstControl();
}
