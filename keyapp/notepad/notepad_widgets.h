// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QFrame;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class QWidget;

// Pieces the notepad's screens share.

QFrame* makeDivider(QWidget* parent);

// The round add button at the bottom of a screen.
QToolButton* makeAddButton(const QString& tooltip, QWidget* parent);

// The frame of a screen that edits a list of fields: the rows scroll between the app bar and the "Отмена" / "ОК" row,
// with the add button ("Добавить поле") under the last row; Ctrl+Enter presses "ОК".
struct FieldsFrame {
    QScrollArea* scroll;
    QVBoxLayout* rows;
    QToolButton* add;
    QPushButton* ok;
    QPushButton* cancel;

    // A new row in the frame, as tall as its content.
    QWidget* addRow() const;
    // Once the layout has placed a row just added.
    void scrollToEnd() const;
};
FieldsFrame addFieldsFrame(QWidget* page, QVBoxLayout* pageLayout);

// A field row's glyph button, and the room of one that a row does not have: all of one size, so the rows line up.
QToolButton* makeRowButton(char16_t glyph, const QString& tooltip, QWidget* parent);
void fitRowButton(QToolButton* button);
QWidget* makeButtonSpace(QWidget* parent);
