// SPDX-License-Identifier: GPL-3.0-or-later
#include "progress_dialog.h"

#include <QAccessible>

ProgressDialog::ProgressDialog(const QString& text, QWidget* parent) : TopDialog(parent) {
    setObjectName(QStringLiteral("progressDialog"));
    setWindowTitle(text);
    setAccessibleName(text);
    // The one text serves as window title, accessible name and body alike.
    addText(text, 20);
}
