// SPDX-License-Identifier: GPL-3.0-or-later
#include "page_dialog.h"

#include <QKeyEvent>
#include <QVBoxLayout>

#include "page_stack.h"

// The stack is the dialog's only child and fills it with no margins, so a pushed page covers the
// whole frameless window.
PageDialog::PageDialog(QWidget* parent) : QDialog(parent), m_stack(new PageStack(this)) {
    setObjectName(QStringLiteral("pageDialog"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_stack);
}

void PageDialog::push(QWidget* page) { m_stack->push(page); }

// On the first page there is nothing below to go back to, so back closes the dialog with accept
// instead of emptying the stack.
void PageDialog::pop() {
    if (m_stack->depth() > 1)
        m_stack->pop();
    else
        accept();
}

void PageDialog::replace(QWidget* page) { m_stack->replace(page); }

void PageDialog::keyPressEvent(QKeyEvent* event) {
    // Enter skips QDialog's handler, which would press a default button, and goes to QWidget's,
    // which ignores it; Escape and other keys keep QDialog's handling.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        QWidget::keyPressEvent(event);
    else
        QDialog::keyPressEvent(event);
}

void PageDialog::waitUntilClosed(QWidget* page) { m_stack->waitUntilClosed(page); }
