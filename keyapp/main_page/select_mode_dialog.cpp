// SPDX-License-Identifier: GPL-3.0-or-later
#include "select_mode_dialog.h"

#include <QHBoxLayout>
#include <QPushButton>

#include "widgets/buttons.h"

SelectModeDialog::SelectModeDialog(QWidget* parent) : TopDialog(parent) {
    setObjectName(QStringLiteral("selectModeDialog"));
    addTitle(QStringLiteral("Режим для расшифрования"));
    addText(QStringLiteral("Выберите режим, в котором будет расшифровываться файл"));
    auto* buttons = new QHBoxLayout;
    const struct {
        const char* label;
        WorkMode answer;
    } modes[] = {{"ДС", WorkMode::ModeDS}, {"ТТ", WorkMode::ModeTT}, {"ГР", WorkMode::ModeGR}};
    // The buttons follow the array: ДС first, then ТТ, then ГР.
    for (const auto& mode : modes) {
        QPushButton* button = makeRaisedButton(QString::fromUtf8(mode.label), this);
        // Enter takes the first mode, as the first button has the focus.
        button->setDefault(mode.answer == WorkMode::ModeDS);
        // Each button captures its own mode by value; a click stores it and accepts the dialog.
        connect(button, &QPushButton::clicked, this, [this, answer = mode.answer] {
            m_answer = answer;
            accept();
        });
        buttons->addWidget(button);
    }
    contentLayout()->addLayout(buttons);
    // The back action stores ModeUnknown, overwriting any earlier answer, and rejects the dialog;
    // MainPage then matches no tab and drops the file.
    setCancelAction([this] {
        m_answer = WorkMode::ModeUnknown;
        done(QDialog::Rejected);
    });
}
