// SPDX-License-Identifier: GPL-3.0-or-later
#include "message_dialog.h"

#include <QBoxLayout>
#include <QPushButton>

#include "base/interaction.h"
#include "base/texts.h"
#include "buttons.h"

namespace {

// Escape and the window's close button may only refuse: a cancelling button that acts ("Отправить" beside
// "Сохранить", or "Нет" to leaving unsaved changes behind) is never pressed by the back action.
bool isRefusal(const QString& label) { return label == SharedText::buttonCancel; }

}  // namespace

MessageDialog::MessageDialog(const QString& title, const QString& text, const QString& okLabel,
                             const QString& cancelLabel, QWidget* parent)
    : TopDialog(parent) {
    setObjectName(QStringLiteral("messageDialog"));
    addTitle(title);
    // An empty text adds no text block, leaving only the title above the buttons.
    if (!text.isEmpty()) addText(text);

    auto* buttons = new QHBoxLayout;
    // The stretch pushes the buttons to the right, cancelling first and confirming last.
    buttons->addStretch();
    if (!cancelLabel.isEmpty()) {
        m_cancelButton = makeFlatButton(cancelLabel, this);
        connect(m_cancelButton, &QPushButton::clicked, this, [this] { finish(Interaction::answerCancel); });
        // A cancelling label other than the shared cancel text gets no cancel action here, so
        // Escape cannot press an acting button.
        if (isRefusal(cancelLabel)) setCancelAction([this] { finish(Interaction::answerCancel); });
        buttons->addWidget(m_cancelButton);
    }
    if (!okLabel.isEmpty()) {
        m_okButton = makeRaisedButton(okLabel, this);
        m_okButton->setDefault(true);
        connect(m_okButton, &QPushButton::clicked, this, [this] { finish(Interaction::answerOk); });
        buttons->addWidget(m_okButton);
    } else if (m_cancelButton) {
        // With no confirming button, Enter from elsewhere presses the lone cancelling button
        // instead.
        m_cancelButton->setDefault(true);
    }
    contentLayout()->addLayout(buttons);
    // The close action is set only when the OK button stands alone.
    if (m_okButton && !m_cancelButton) setCloseAction([this] { finish(Interaction::answerOk); });
}

void MessageDialog::allowDismissing() {
    // The answer differs from "Cancel", so the caller can tell a dismissal from the refusing
    // button.
    setCancelAction([this] { finish(Interaction::answerDismissed); });
}

void MessageDialog::finish(const QString& answer) {
    m_answer = answer;
    // Only "OK" accepts; "Cancel" and "Dismissed" both reject, so callers must read answer() to
    // tell them apart.
    done(answer == Interaction::answerOk ? Accepted : Rejected);
}
