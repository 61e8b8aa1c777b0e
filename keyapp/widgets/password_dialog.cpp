#include "password_dialog.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include "buttons.h"
#include "card_utils/texts.h"
#include "theme.h"

namespace {

constexpr int maxEntryLength = 255;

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

PasswordDialog::PasswordDialog(PasMode mode, Confirm confirm, ForgotAction forgot, QWidget* parent)
    : TopDialog(parent), m_mode(mode), m_confirm(std::move(confirm)) {
    setObjectName(QStringLiteral("passwordDialog"));
    const QString title = pasModeTitle(mode);
    addTitle(title);

    auto* fieldRow = new QHBoxLayout;
    m_entry = new QLineEdit(this);
    m_entry->setObjectName(QStringLiteral("passwordEntry"));
    m_entry->setPlaceholderText(QStringLiteral("Введите ") + title);
    m_entry->setAccessibleName(QStringLiteral("Введите ") + title);
    m_entry->setMaxLength(maxEntryLength);
    m_entry->setEchoMode(QLineEdit::Password);
    fieldRow->addWidget(m_entry);
    m_eyeButton = makeGlyphButton(IconGlyph::visibility, QStringLiteral("Показать пароль"), this);
    fieldRow->addWidget(m_eyeButton);
    contentLayout()->addLayout(fieldRow);

    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("fieldError"));
    m_error->setWordWrap(true);
    m_error->hide();
    contentLayout()->addWidget(m_error);

    const QString linkText = forgotLinkText(mode);
    QPushButton* link = nullptr;
    if (!linkText.isEmpty() && forgot) {
        link = makeFlatButton(linkText, this);
        link->setObjectName(QStringLiteral("linkLabel"));
        link->setFlat(true);
        link->setCursor(Qt::PointingHandCursor);
        connect(link, &QPushButton::clicked, this, [this, forgot = std::move(forgot)] {
            if (!m_busy) forgot(m_mode, this);
        });
        contentLayout()->addWidget(link, 0, Qt::AlignLeft);
    }

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_cancelButton = makeFlatButton(SharedText::buttonCancel, this);
    m_okButton = makeRaisedButton(SharedText::buttonOk, this);
    m_okButton->setDefault(true);
    buttons->addWidget(m_cancelButton);
    buttons->addWidget(m_okButton);
    contentLayout()->addLayout(buttons);

    connect(m_eyeButton, &QToolButton::clicked, this, &PasswordDialog::toggleVisibility);
    connect(m_okButton, &QPushButton::clicked, this, &PasswordDialog::confirmEntry);
    connect(m_cancelButton, &QPushButton::clicked, this, [this] {
        if (!m_busy) done(Rejected);
    });
    setCancelAction([this] {
        if (!m_busy) done(Rejected);
    });

    setTabOrder(m_entry, m_eyeButton);
    if (link) setTabOrder(m_eyeButton, link);
    setTabOrder(link ? static_cast<QWidget*>(link) : m_eyeButton, m_cancelButton);
    setTabOrder(m_cancelButton, m_okButton);
    m_entry->setFocus();
}

void PasswordDialog::toggleVisibility() {
    const bool hidden = m_entry->echoMode() == QLineEdit::Password;
    m_entry->setEchoMode(hidden ? QLineEdit::Normal : QLineEdit::Password);
    setGlyph(m_eyeButton, hidden ? IconGlyph::visibilityOff : IconGlyph::visibility);
    const QString tip = hidden ? QStringLiteral("Скрыть пароль") : QStringLiteral("Показать пароль");
    m_eyeButton->setToolTip(tip);
    m_eyeButton->setAccessibleName(tip);
}

void PasswordDialog::confirmEntry() {
    // The confirmation talks to the device and may show dialogs; a second press meanwhile is ignored.
    if (m_busy) return;
    const QString entry = m_entry->text();
    if (entry.isEmpty()) {
        m_error->setText(QStringLiteral("Необходимо ввести ") + pasModeTitle(m_mode));
        m_error->show();
        m_entry->setFocus();
        return;
    }
    m_error->hide();
    m_busy = true;
    const PromptVerdict verdict = m_confirm(entry);
    m_busy = false;
    switch (verdict) {
        case PromptVerdict::Close:
            done(Accepted);
            return;
        case PromptVerdict::ClearEntry:
            m_entry->clear();
            break;
        case PromptVerdict::KeepEntry:
            break;
    }
    m_entry->setFocus();
}
