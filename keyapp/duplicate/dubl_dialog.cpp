// SPDX-License-Identifier: GPL-3.0-or-later
#include "dubl_dialog.h"

#include <QBoxLayout>
#include <QLineEdit>
#include <QPushButton>

#include "dubl_actions.h"
#include "widgets/entry_field.h"

namespace {

// Room for the longest label, the pass phrase's, in its field.
constexpr int dialogWidth = 400;

}  // namespace

EntryField* makeDublEntry(const DublField& field, QWidget* parent) {
    // A masked field becomes a Secret entry, any other a plain one.
    const auto kind = field.masked ? EntryField::Kind::Secret : EntryField::Kind::Plain;
    return new EntryField(kind, field.label, field.label, field.maxLength, parent);
}

DublDialog::DublDialog(DublMode mode, DublContext& flows, QWidget* parent)
    : TopDialog(parent), m_mode(mode), m_flows(flows) {
    setObjectName(QStringLiteral("dublDialog"));
    setMinimumWidth(dialogWidth);
    addTitle(dublDialogTitle(mode));
    for (const DublField& field : dublDialogFields(mode)) {
        EntryField* input = makeDublEntry(field, this);
        contentLayout()->addWidget(input);
        // Each field is kept with its input, so entry and problem can find the input by the
        // field's label.
        m_entries.append(Entry{field, input});
    }

    const CancelOk buttons = addCancelOkButtons();
    m_cancelButton = buttons.cancel;
    m_okButton = buttons.ok;

    connect(m_okButton, &QPushButton::clicked, this, &DublDialog::confirm);
    // Both Cancel and the dialog's own cancel action are ignored while a step runs.
    const auto cancel = [this] {
        if (!m_busy) done(Rejected);
    };
    connect(m_cancelButton, &QPushButton::clicked, this, cancel);
    setCancelAction(cancel);
}

QLineEdit* DublDialog::entry(const QString& label) const {
    // The first entry whose label matches; nullptr when this mode has no such field.
    for (const Entry& entry : m_entries) {
        if (entry.field.label == label) return entry.input->edit();
    }
    return nullptr;
}

QString DublDialog::problem(const QString& label) const {
    for (const Entry& entry : m_entries) {
        if (entry.field.label == label) return entry.input->problem();
    }
    return {};
}

QString DublDialog::text(const DublField& field) const {
    const QLineEdit* edit = entry(field.label);
    // A field this mode does not show yields an empty text.
    return edit ? edit->text() : QString();
}

void DublDialog::confirm() {
    // A step talks to the device and shows dialogs; a second press meanwhile is ignored.
    if (m_busy) return;
    bool complete = true;
    for (const Entry& entry : m_entries) {
        const bool missing = entry.input->text().isEmpty();
        entry.input->setProblem(missing ? entry.field.missing : QString());
        complete = complete && !missing;
    }
    if (!complete) return;
    m_busy = true;
    // All three are read in every mode; a field the mode lacks gives an empty secret.
    const SecretText pin(text(DublFields::pin));
    const SecretText puk(text(DublFields::puk));
    const SecretText passPhrase(text(DublFields::passPhrase));
    bool done = false;
    switch (m_mode) {
        case DublMode::createRequest:
            done = callCreateDublRequest(m_flows, passPhrase, pin);
            break;
        case DublMode::acceptRequest:
            // Whitespace around a pasted request is trimmed off.
            done = callAcceptDublRequest(m_flows, passPhrase, text(DublFields::request).trimmed(), puk, pin);
            break;
        case DublMode::acceptDubl:
            done = callPerformDubl(m_flows, passPhrase, puk, pin);
            break;
    }
    m_busy = false;
    // this->done is QDialog's, hidden here by the local done.
    if (done) this->done(Accepted);
}
