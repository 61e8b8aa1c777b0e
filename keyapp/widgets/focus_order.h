// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QWidget;

// The keyboard's way through a page or a dialog: Tab goes from field to field, and the buttons that serve one field
// (its eye, its copy button, its file choice) come after all of them.

void markFieldAccessory(QWidget* button);
bool isFieldAccessory(const QWidget* widget);
// Moves the marked buttons under scope to the end of its Tab order, keeping their own order. Again after adding some.
void placeFieldAccessoriesLast(QWidget* scope);

// The first text field under scope in Tab order that takes the focus; null when there is none.
QWidget* firstTextField(QWidget* scope);
// Where the focus goes when a page opens: its first text field; without one, its first control outside the app bar
// that is not a field's accessory; without that, the page itself.
void focusFirstField(QWidget* page);
