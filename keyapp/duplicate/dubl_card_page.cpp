// SPDX-License-Identifier: GPL-3.0-or-later
#include "dubl_card_page.h"

#include <QEvent>
#include <QLineEdit>
#include <QVBoxLayout>

#include "base/texts.h"
#include "dubl_actions.h"
#include "dubl_card_page_new.h"
#include "dubl_dialog.h"
#include "dubl_fields.h"
#include "widgets/app_bar.h"
#include "widgets/buttons.h"
#include "widgets/entry_field.h"

namespace {

// The field the entrance sequence taps between the title taps.
constexpr int entranceField = 2;
// Title, field, title, field, title: five correct taps.
constexpr int entranceTaps = 5;

// The same order as m_fields, so an index names the same field in both; index 2 is the duplicate's
// PUK.
std::array<const DublField*, 4> pageFields() {
    return {&DublFields::sourcePuk, &DublFields::sourcePin, &DublFields::targetPuk, &DublFields::targetPin};
}

}  // namespace

DublCardPage::DublCardPage(ScreenContext screen, NotepadCopy notepad, QWidget* parent)
    : QWidget(parent), m_dubl(screen, std::move(notepad)) {
    setObjectName(QStringLiteral("dublCardPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_titleBar = new AppBar(
        SharedText::makeDuplicate, [this] { m_dubl.screen().navigator.pop(); }, nullptr, this);
    // The title bar and each field's editor report their presses through eventFilter, which drives
    // the entrance sequence.
    m_titleBar->installEventFilter(this);
    layout->addWidget(m_titleBar);

    auto* form = new QVBoxLayout;
    form->setContentsMargins(20, 20, 20, 20);
    form->setSpacing(16);
    const auto fields = pageFields();
    for (size_t index = 0; index < m_fields.size(); ++index) {
        m_fields[index] = makeDublEntry(*fields[index], this);
        m_fields[index]->edit()->installEventFilter(this);
        form->addWidget(m_fields[index]);
    }
    m_ok = makePageOkButton(this);
    form->addWidget(m_ok, 0, Qt::AlignHCenter);
    form->addStretch();
    layout->addLayout(form, 1);

    // An OK press counts as a wrong tap, which restarts the sequence, before the confirm.
    connect(m_ok, &QPushButton::clicked, this, [this] {
        tap(otherTap);
        confirm();
    });
    // Return in the last field, the duplicate's PIN, confirms without counting as a tap.
    connect(m_fields.back()->edit(), &QLineEdit::returnPressed, this, &DublCardPage::confirm);
}

bool DublCardPage::eventFilter(QObject* watched, QEvent* event) {
    // Only presses count; the base result is returned, so each press still reaches its widget.
    if (event->type() == QEvent::MouseButtonPress) {
        if (watched == m_titleBar) tap(titleTap);
        for (size_t index = 0; index < m_fields.size(); ++index) {
            if (watched == m_fields[index]->edit()) tap(static_cast<int>(index));
        }
    }
    return QWidget::eventFilter(watched, event);
}

void DublCardPage::tap(int target) {
    // Even steps expect the title, odd steps the entrance field.
    const int expected = m_entranceStep % 2 == 0 ? titleTap : entranceField;
    if (target != expected) {
        // A wrong title tap counts as the first step, anything else resets. Example: title, field
        // 2, title, field 0 leaves step 0; a title then gives step 1.
        m_entranceStep = target == titleTap ? 1 : 0;
        return;
    }
    if (++m_entranceStep < entranceTaps) return;
    // Reset before the push, so a return to this page starts the sequence over.
    m_entranceStep = 0;
    m_dubl.screen().navigator.push(new DublCardPageNew(m_dubl.screen(), m_dubl.notepad()));
}

void DublCardPage::confirm() {
    // The duplicate talks to two devices and shows dialogs; a second press meanwhile is ignored.
    if (m_busy) return;
    const auto fields = pageFields();
    bool complete = true;
    // Every field is checked, so all empty ones are marked at once and filled ones lose their old
    // problem text.
    for (size_t index = 0; index < m_fields.size(); ++index) {
        const bool missing = m_fields[index]->text().isEmpty();
        m_fields[index]->setProblem(missing ? fields[index]->missing : QString());
        complete = complete && !missing;
    }
    if (!complete) return;
    // Held while the duplicate blocks, so confirm ignores a second press.
    m_busy = true;
    const bool done = DublCardButPress(m_dubl.flows(), m_fields[0]->secret(), m_fields[1]->secret(),
                                       m_fields[2]->secret(), m_fields[3]->secret());
    m_busy = false;
    // Only a success closes the page; after a failure the entries stay as typed.
    if (done) m_dubl.screen().navigator.pop();
}
