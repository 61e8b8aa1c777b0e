// SPDX-License-Identifier: GPL-3.0-or-later
#include "connect_message.h"

#include <QBoxLayout>
#include <QPushButton>

#include "base/interaction.h"
#include "base/texts.h"
#include "buttons.h"

// Each way's label is also its answer: the button reads Interaction::answerUsb or answerNfc and
// passes that same string to finish, so answer() returns exactly what the pressed button showed.
ConnectMessage::ConnectMessage(const QString& text, QWidget* parent) : TopDialog(parent) {
    setObjectName(QStringLiteral("connectMessage"));
    addTitle(QStringLiteral("Подключение ВИРЕЛ"));
    addText(text + QStringLiteral("\r\n\r\nВыберите способ подключения ВИРЕЛ."));

    auto* choices = new QHBoxLayout;
    // The two ways are laid side by side in this order, USB first; each lambda keeps its own copy
    // of way.
    for (const QString& way : {Interaction::answerUsb, Interaction::answerNfc}) {
        QPushButton* button = makeRaisedButton(way, this);
        // Enter takes the first way, as the first button has the focus.
        button->setDefault(way == Interaction::answerUsb);
        connect(button, &QPushButton::clicked, this, [this, way] { finish(way); });
        choices->addWidget(button);
    }
    contentLayout()->addLayout(choices);

    QPushButton* cancel = makeFlatButton(SharedText::buttonCancel, this);
    connect(cancel, &QPushButton::clicked, this, [this] { finish(Interaction::answerCancel); });
    contentLayout()->addWidget(cancel, 0, Qt::AlignHCenter);
    // Escape goes through finish like the cancel button, so m_answer is set on every way out.
    setCancelAction([this] { finish(Interaction::answerCancel); });
}

void ConnectMessage::finish(const QString& answer) {
    m_answer = answer;
    // Only the cancel answer rejects; USB and NFC both accept, so the dialog's result tells only
    // whether a way was chosen, and answer() tells which.
    done(answer == Interaction::answerCancel ? Rejected : Accepted);
}
