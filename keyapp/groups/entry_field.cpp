/*
 * Builds a labelled one-line edit with a problem line under it that stays hidden until setProblem
 * gives it text. The edit carries the field's accessible name, takes the focus for the whole
 * widget, and is the caption's buddy.
 */
#include "entry_field.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

EntryField::EntryField(const QString& label, const QString& hint, int maxLength, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto* caption = new QLabel(label, this);
    layout->addWidget(caption);
    m_edit = new QLineEdit(this);
    m_edit->setPlaceholderText(hint);
    m_edit->setAccessibleName(label);
    m_edit->setMaxLength(maxLength);
    caption->setBuddy(m_edit);
    layout->addWidget(m_edit);
    m_problem = new QLabel(this);
    m_problem->setObjectName(QStringLiteral("fieldError"));
    m_problem->hide();
    layout->addWidget(m_problem);
    setFocusProxy(m_edit);
}

QString EntryField::text() const { return m_edit->text(); }

void EntryField::setProblem(const QString& problem) {
    m_problem->setText(problem);
    m_problem->setVisible(!problem.isEmpty());
}

// isVisible is false while any ancestor is hidden, so before the field is on screen this returns
// an empty string even after setProblem gave it text.
QString EntryField::problem() const { return m_problem->isVisible() ? m_problem->text() : QString(); }
