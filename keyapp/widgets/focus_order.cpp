// SPDX-License-Identifier: GPL-3.0-or-later
#include "focus_order.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QList>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QVariant>

#include "app_bar.h"

namespace {

// A dynamic property lets any kind of widget be marked; an unmarked widget has no such property,
// which toBool reads as false.
const char* const accessoryProperty = "fieldAccessory";

// The widgets under scope in the order Tab visits them, hidden and disabled ones included.
QList<QWidget*> tabChain(QWidget* scope) {
    QList<QWidget*> chain;
    // The focus chain runs through the whole window, so the walk goes once round from scope back
    // to scope and keeps only scope's descendants, skipping the rest without stopping.
    for (QWidget* widget = scope->nextInFocusChain(); widget != scope; widget = widget->nextInFocusChain()) {
        if (scope->isAncestorOf(widget)) chain << widget;
    }
    return chain;
}

// A widget with a focus proxy hands its focus on, so it is never chosen as a target itself.
bool takesTab(const QWidget* widget, const QWidget* scope) {
    return (widget->focusPolicy() & Qt::TabFocus) && widget->isEnabled() && widget->isVisibleTo(scope) &&
           !widget->focusProxy();
}

bool isTextField(const QWidget* widget) {
    // The line inside a spin box or a combo box is part of that control, not a field of its own.
    if (qobject_cast<const QAbstractSpinBox*>(widget->parentWidget()) ||
        qobject_cast<const QComboBox*>(widget->parentWidget()))
        return false;
    if (qobject_cast<const QLineEdit*>(widget)) return true;
    // A read-only text area only shows text, so it is not counted as a field to type in.
    if (const auto* text = qobject_cast<const QPlainTextEdit*>(widget)) return !text->isReadOnly();
    if (const auto* text = qobject_cast<const QTextEdit*>(widget)) return !text->isReadOnly();
    return false;
}

bool inAppBar(const QWidget* widget, const QWidget* scope) {
    // The walk up stops at scope, so an app bar that holds scope itself does not count.
    for (const QWidget* up = widget; up && up != scope; up = up->parentWidget()) {
        if (qobject_cast<const AppBar*>(up)) return true;
    }
    return false;
}

}  // namespace

void markFieldAccessory(QWidget* button) { button->setProperty(accessoryProperty, true); }

bool isFieldAccessory(const QWidget* widget) { return widget->property(accessoryProperty).toBool(); }

void placeFieldAccessoriesLast(QWidget* scope) {
    QList<QWidget*> accessories;
    // last ends as the last unmarked widget in Tab order; accessories are kept in the order Tab
    // met them.
    QWidget* last = nullptr;
    for (QWidget* widget : tabChain(scope)) {
        if (isFieldAccessory(widget))
            accessories << widget;
        else
            last = widget;
    }
    // With no unmarked widget under scope, nothing moves.
    if (!last) return;
    for (QWidget* accessory : accessories) {
        // Each accessory is chained after the one before. For the chain entry A, eye, entry B:
        // last is B, then B→eye, giving A, B, eye.
        QWidget::setTabOrder(last, accessory);
        last = accessory;
    }
}

QWidget* firstTextField(QWidget* scope) {
    for (QWidget* widget : tabChain(scope)) {
        if (takesTab(widget, scope) && isTextField(widget)) return widget;
    }
    return nullptr;
}

void focusFirstField(QWidget* page) {
    if (QWidget* field = firstTextField(page)) {
        field->setFocus();
        return;
    }
    for (QWidget* widget : tabChain(page)) {
        if (takesTab(widget, page) && !isFieldAccessory(widget) && !inAppBar(widget, page)) {
            widget->setFocus();
            return;
        }
    }
    // With nothing that takes Tab, the page itself holds the focus.
    page->setFocus();
}
