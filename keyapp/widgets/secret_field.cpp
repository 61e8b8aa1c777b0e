/*
 * Builds a labelled secret entry: a caption above a row holding a masked line edit and an eye
 * button, then two hidden lines for the field's problem and the tries it has left. The eye
 * button's click goes through toggleSecretVisibility, and the tries line through showTriesLeft.
 * Both are free functions, so a widget with its own entry and button can share the same behaviour.
 * The getters read back what is shown, and a hidden line reads as empty.
 */
#include "secret_field.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QToolButton>

#include "buttons.h"
#include "theme.h"

SecretField::SecretField(const QString& label, const QString& hint, int maxLength, QWidget* parent) : QWidget(parent) {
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
    m_edit->setEchoMode(QLineEdit::Password);
    // Ties the caption to the entry, so the caption's shortcut puts the focus in the entry rather
    // than on the label.
    caption->setBuddy(m_edit);
    row->addWidget(m_edit);
    m_eyeButton = makeGlyphButton(IconGlyph::visibility, QStringLiteral("Показать пароль"), this);
    row->addWidget(m_eyeButton);
    layout->addLayout(row);

    m_problem = new QLabel(this);
    m_problem->setObjectName(QStringLiteral("fieldError"));
    m_problem->setWordWrap(true);
    // Both lines start hidden; setProblem and setTriesLeft are the only places in this file that
    // show them.
    m_problem->hide();
    layout->addWidget(m_problem);
    m_tries = new QLabel(this);
    m_tries->setObjectName(QStringLiteral("triesLeft"));
    m_tries->hide();
    layout->addWidget(m_tries);

    connect(m_eyeButton, &QToolButton::clicked, this, &SecretField::toggleVisibility);
    // Giving the field the focus hands it to the entry, so callers can focus the SecretField
    // itself.
    setFocusProxy(m_edit);
}

QString SecretField::text() const { return m_edit->text(); }

void SecretField::setProblem(const QString& problem) {
    m_problem->setText(problem);
    m_problem->setVisible(!problem.isEmpty());
}

// Reads the visibility, not the text: once an empty problem has hidden the line, this answers
// empty whatever text the label still holds.
QString SecretField::problem() const { return m_problem->isVisible() ? m_problem->text() : QString(); }

void SecretField::setTriesLeft(PasMode mode, int triesLeft) { showTriesLeft(m_tries, mode, triesLeft); }

QString SecretField::triesLeftText() const { return m_tries->isVisible() ? m_tries->text() : QString(); }

void SecretField::toggleVisibility() { toggleSecretVisibility(m_edit, m_eyeButton); }

void toggleSecretVisibility(QLineEdit* edit, QToolButton* eyeButton) {
    // The current state comes from the entry's echo mode, so the glyph and tooltip follow whatever
    // mode the entry is in, even one set elsewhere.
    const bool hidden = edit->echoMode() == QLineEdit::Password;
    edit->setEchoMode(hidden ? QLineEdit::Normal : QLineEdit::Password);
    setGlyph(eyeButton, hidden ? IconGlyph::visibilityOff : IconGlyph::visibility);
    const QString tip = hidden ? QStringLiteral("Скрыть пароль") : QStringLiteral("Показать пароль");
    eyeButton->setToolTip(tip);
    eyeButton->setAccessibleName(tip);
}

void showTriesLeft(QLabel* label, PasMode mode, int triesLeft) {
    label->setText(triesLeftText(mode, triesLeft));
    // A negative count hides the line; for example 3 shows in the normal colour, while 1 or 0 sets
    // the warning property, which the style sheet colours orange.
    label->setVisible(triesLeft >= 0);
    label->setProperty("warning", triesLeft == 0 || triesLeft == 1);
    // The property picks the colour in the style sheet, which reads it only when polished again.
    label->style()->unpolish(label);
    label->style()->polish(label);
}
