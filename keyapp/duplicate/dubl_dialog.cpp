#include "dubl_dialog.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include "dubl_actions.h"
#include "widgets/buttons.h"
#include "widgets/secret_field.h"
#include "widgets/theme.h"

namespace {

// Room for the longest label, the pass phrase's, in its field.
constexpr int dialogWidth = 400;

}  // namespace

DublDialog::DublDialog(DublMode mode, DublContext& flows, QWidget* parent)
    : TopDialog(parent), m_mode(mode), m_flows(flows) {
    setObjectName(QStringLiteral("dublDialog"));
    setMinimumWidth(dialogWidth);
    addTitle(dublDialogTitle(mode));
    for (const DublField& field : dublDialogFields(mode)) {
        auto* caption = new QLabel(field.label, this);
        contentLayout()->addWidget(caption);
        auto* row = new QHBoxLayout;
        auto* edit = new QLineEdit(this);
        edit->setPlaceholderText(field.label);
        edit->setAccessibleName(field.label);
        edit->setMaxLength(field.maxLength);
        caption->setBuddy(edit);
        row->addWidget(edit);
        if (field.masked) {
            edit->setEchoMode(QLineEdit::Password);
            QToolButton* eye = makeGlyphButton(IconGlyph::visibility, QStringLiteral("Показать пароль"), this);
            connect(eye, &QToolButton::clicked, this, [edit, eye] { toggleSecretVisibility(edit, eye); });
            row->addWidget(eye);
        }
        contentLayout()->addLayout(row);
        auto* problem = new QLabel(this);
        problem->setObjectName(QStringLiteral("fieldError"));
        problem->setWordWrap(true);
        problem->hide();
        contentLayout()->addWidget(problem);
        m_entries.append(Entry{field, edit, problem});
    }

    const CancelOk buttons = addCancelOkButtons();
    m_cancelButton = buttons.cancel;
    m_okButton = buttons.ok;
    m_okButton->setDefault(true);

    connect(m_okButton, &QPushButton::clicked, this, &DublDialog::confirm);
    const auto cancel = [this] {
        if (!m_busy) done(Rejected);
    };
    connect(m_cancelButton, &QPushButton::clicked, this, cancel);
    setCancelAction(cancel);
}

void DublDialog::showEvent(QShowEvent* event) {
    TopDialog::showEvent(event);
    m_entries.first().edit->setFocus();
}

QLineEdit* DublDialog::entry(const QString& label) const {
    for (const Entry& entry : m_entries) {
        if (entry.field.label == label) return entry.edit;
    }
    return nullptr;
}

QString DublDialog::problem(const QString& label) const {
    for (const Entry& entry : m_entries) {
        if (entry.field.label == label) return entry.problem->isHidden() ? QString() : entry.problem->text();
    }
    return {};
}

QString DublDialog::text(const DublField& field) const {
    const QLineEdit* edit = entry(field.label);
    return edit ? edit->text() : QString();
}

void DublDialog::confirm() {
    // A step talks to the device and shows dialogs; a second press meanwhile is ignored.
    if (m_busy) return;
    bool complete = true;
    for (const Entry& entry : m_entries) {
        const bool missing = entry.edit->text().isEmpty();
        entry.problem->setText(missing ? entry.field.missing : QString());
        entry.problem->setVisible(missing);
        complete = complete && !missing;
    }
    if (!complete) return;
    m_busy = true;
    const QString pin = text(DublFields::pin);
    const QString puk = text(DublFields::puk);
    const QString passPhrase = text(DublFields::passPhrase);
    bool done = false;
    switch (m_mode) {
        case DublMode::createRequest:
            done = callCreateDublRequest(m_flows, passPhrase, pin);
            break;
        case DublMode::acceptRequest:
            done = callAcceptDublRequest(m_flows, passPhrase, text(DublFields::request).trimmed(), puk, pin);
            break;
        case DublMode::acceptDubl:
            done = callPerformDubl(m_flows, passPhrase, puk, pin);
            break;
    }
    m_busy = false;
    if (done) this->done(Accepted);
}
