// SPDX-License-Identifier: GPL-3.0-or-later
#include "entry_field.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStyle>
#include <QToolButton>
#include <algorithm>

#include "buttons.h"
#include "focus_order.h"
#include "theme.h"

namespace {

const QKeySequence eyeKeys(QStringLiteral("Ctrl+H"));

}  // namespace

QToolButton* makeEyeButton(QLineEdit* edit, const EyeTexts& texts, QWidget* parent) {
    QToolButton* eyeButton = makeGlyphButton(IconGlyph::visibility, texts.show, parent);
    markFieldAccessory(eyeButton);
    // Tab passes the button by until the fields are done; from its entry the keys press it at once.
    new QShortcut(eyeKeys, edit, eyeButton, &QToolButton::click, Qt::WidgetShortcut);
    setSecretShown(edit, eyeButton, texts, false);
    QObject::connect(eyeButton, &QToolButton::clicked, edit, [edit, eyeButton, texts] {
        setSecretShown(edit, eyeButton, texts, edit->echoMode() == QLineEdit::Password);
    });
    QObject::connect(&SecretMasking::instance(), &SecretMasking::maskAll, edit,
                     [edit, eyeButton, texts] { setSecretShown(edit, eyeButton, texts, false); });
    return eyeButton;
}

SecretMasking& SecretMasking::instance() {
    static SecretMasking masking;
    return masking;
}

void maskShownSecrets() { emit SecretMasking::instance().maskAll(); }

void setSecretShown(QLineEdit* edit, QToolButton* eyeButton, const EyeTexts& texts, bool shown) {
    edit->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
    setGlyph(eyeButton, shown ? IconGlyph::visibilityOff : IconGlyph::visibility);
    const QString& tip = shown ? texts.hide : texts.show;
    eyeButton->setToolTip(QStringLiteral("%1 (%2)").arg(tip, eyeKeys.toString(QKeySequence::NativeText)));
    eyeButton->setAccessibleName(tip);
}

QLabel* makeProblemLabel(QWidget* field, QWidget* parent, int lines) {
    auto* label = new QLabel(parent);
    label->setObjectName(QStringLiteral("fieldError"));
    label->setWordWrap(true);
    // Its lines are kept while it is hidden: a problem shown or gone never moves the controls below it.
    label->ensurePolished();
    label->setText(QStringLiteral("\n").repeated(lines - 1));
    label->setMinimumHeight(label->sizeHint().height());
    label->clear();
    QSizePolicy policy = label->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    label->setSizePolicy(policy);
    label->hide();
    // The problem is the field's as it was: once the user changes the field it no longer holds.
    if (auto* line = qobject_cast<QLineEdit*>(field))
        QObject::connect(line, &QLineEdit::textEdited, label, &QLabel::hide);
    else if (auto* text = qobject_cast<QPlainTextEdit*>(field))
        QObject::connect(text, &QPlainTextEdit::textChanged, label, &QLabel::hide);
    return label;
}

QLabel* makeTriesLeftLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(QStringLiteral("triesLeft"));
    label->hide();
    return label;
}

void showTriesLeft(QLabel* label, PasMode mode, int triesLeft) {
    label->setText(triesLeftText(mode, triesLeft));
    label->setVisible(triesLeft >= 0);
    label->setProperty("warning", triesLeft == 0 || triesLeft == 1);
    // The property picks the colour in the style sheet, which reads it only when polished again.
    label->style()->unpolish(label);
    label->style()->polish(label);
}

void wipeEntry(QLineEdit* edit) {
    // Characters the line edit alone holds (besides this copy) are overwritten in place; characters another holder
    // shares stay for that holder to wipe. An unmasked entry's text layout keeps a copy of its own, out of our reach.
    QString text = edit->text();
    const QStringData* data = text.data_ptr();
    if (!text.isEmpty() && data->isMutable() && data->ref.atomic.loadRelaxed() == 2)
        std::fill_n(const_cast<QChar*>(text.constData()), text.size(), QChar(u'*'));
    const QSignalBlocker quiet(edit);
    // Drops the undo history too.
    edit->setText(QString());
}

EntryField::EntryField(Kind kind, const QString& label, const QString& hint, int maxLength, QWidget* parent)
    : QWidget(parent), m_kind(kind) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto* caption = new QLabel(label, this);
    layout->addWidget(caption);

    auto* row = new QHBoxLayout;
    m_edit = new QLineEdit(this);
    m_edit->setPlaceholderText(hint);
    m_edit->setAccessibleName(label);
    m_edit->setMaxLength(maxLength);
    caption->setBuddy(m_edit);
    row->addWidget(m_edit);
    if (kind == Kind::Secret) row->addWidget(makeEyeButton(m_edit, passwordEyeTexts, this));
    layout->addLayout(row);

    // The tries left belong to the entry, right under it; the problem line below them.
    if (kind == Kind::Secret) {
        m_tries = makeTriesLeftLabel(this);
        layout->addWidget(m_tries);
    }
    // Two lines: the longest problems, as a too short new secret's, take two at the window's width.
    m_problem = makeProblemLabel(m_edit, this, 2);
    layout->addWidget(m_problem);
    setFocusProxy(m_edit);
}

EntryField::~EntryField() {
    if (m_kind == Kind::Secret) wipeEntry(m_edit);
}

QString EntryField::text() const { return m_edit->text(); }

void EntryField::setProblem(const QString& problem) {
    m_problem->setText(problem);
    m_problem->setVisible(!problem.isEmpty());
}

QString EntryField::problem() const { return m_problem->isHidden() ? QString() : m_problem->text(); }

void EntryField::setTriesLeft(PasMode mode, int triesLeft) {
    Q_ASSERT(m_tries);
    showTriesLeft(m_tries, mode, triesLeft);
}

QString EntryField::triesLeftText() const { return m_tries && !m_tries->isHidden() ? m_tries->text() : QString(); }
