// SPDX-License-Identifier: GPL-3.0-or-later
#include "password_change_page.h"

#include <QLineEdit>
#include <QVBoxLayout>

#include "card_utils/user_action.h"
#include "password_change.h"
#include "reader_connection/reader_connection.h"
#include "widgets/app_bar.h"
#include "widgets/buttons.h"
#include "widgets/entry_field.h"

namespace {

// The field for the current value takes up to 255 characters, while the new value and its
// repetition take up to 127.
constexpr int currentMaxLength = 255;
constexpr int newMaxLength = 127;

}  // namespace

PasswordChangePage::PasswordChangePage(ScreenContext screen, PasChangeMode mode, QWidget* parent)
    : QWidget(parent), m_screen(screen), m_mode(mode) {
    setObjectName(QStringLiteral("passwordChangePage"));
    const PasChangeTexts& texts = pasChangeTexts(mode);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new AppBar(
        texts.pageTitle, [this] { m_screen.navigator.pop(); }, nullptr, this));

    auto* form = new QVBoxLayout;
    form->setContentsMargins(20, 20, 20, 20);
    form->setSpacing(16);
    // The current-value field shows the mode's word for the value asked first in both of its
    // texts.
    m_current = new EntryField(EntryField::Kind::Secret, texts.currentWord, texts.currentWord, currentMaxLength, this);
    m_new = new EntryField(EntryField::Kind::Secret, QStringLiteral("Новый ") + texts.newWord,
                           QStringLiteral("Новый ") + texts.newWord, newMaxLength, this);
    // The repetition field differs from the new-value field only in its first text; its second
    // text is the same "Новый …" text.
    m_repetition = new EntryField(EntryField::Kind::Secret, QStringLiteral("Повторите ввод"),
                                  QStringLiteral("Новый ") + texts.newWord, newMaxLength, this);
    m_ok = makePageOkButton(this);
    form->addWidget(m_current);
    form->addWidget(m_new);
    form->addWidget(m_repetition);
    form->addWidget(m_ok, 0, Qt::AlignHCenter);
    form->addStretch();
    layout->addLayout(form, 1);

    connect(m_ok, &QPushButton::clicked, this, &PasswordChangePage::confirm);
    // Enter confirms only from the repetition field, the last one filled; in the other two fields
    // only the button confirms.
    connect(m_repetition->edit(), &QLineEdit::returnPressed, this, &PasswordChangePage::confirm);
}

// The count is read anew each time the page appears, so it is current again after the user returns
// to it.
void PasswordChangePage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    showTriesLeft();
}

void PasswordChangePage::showTriesLeft() {
    // The counter is shown on the first field and belongs to whichever secret currentSecret gives
    // for the mode, not always to the secret being changed.
    const PasMode secret = currentSecret(m_mode);
    m_current->setTriesLeft(secret, m_screen.card.reader.readerGetTriesLeft(secret));
}

void PasswordChangePage::confirm() {
    // The change talks to the device and shows dialogs; a second press meanwhile is ignored.
    if (m_busy) return;
    // The three values are taken once, so the check and the device call below work on the same
    // entries.
    const PasswordChangeEntry entry{m_current->secret(), m_new->secret(), m_repetition->secret()};
    const PasswordChangeProblems problems = checkPasswordChange(m_mode, entry);
    // Every field is set, and an empty problem clears a message left by an earlier press.
    m_current->setProblem(problems.current);
    m_new->setProblem(problems.newValue);
    m_repetition->setProblem(problems.repetition);
    if (!problems.none()) return;
    m_busy = true;
    bool changed = false;
    // changed stays false unless the action actually runs the lambda and the device reports
    // success.
    runUserAction(m_screen.card.ui,
                  [&] { changed = changePassword(m_screen.card, m_mode, entry.current, entry.newValue); });
    m_busy = false;
    // A failed attempt may have used up a try, so the counter is read again while the page stays
    // open.
    if (changed)
        m_screen.navigator.pop();
    else
        showTriesLeft();
}
