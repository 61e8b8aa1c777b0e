// SPDX-License-Identifier: GPL-3.0-or-later
#include "notepad_widgets.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "base/texts.h"
#include "widgets/buttons.h"
#include "widgets/focus_order.h"
#include "widgets/theme.h"

namespace {

// The corner radius is half of this, 24 px, so the add button is drawn as a circle.
constexpr int addButtonSize = 48;
// Shared by row buttons and button spaces, so a row without some button still lines up with the
// others.
constexpr int rowButtonSize = glyphButtonSize + 8;

}  // namespace

QFrame* makeDivider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setObjectName(QStringLiteral("divider"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    return line;
}

// The style sheet is scoped to the object name "addButton", and focus draws an orange ring. The
// white 32 px glyph replaces the icon that makeGlyphButton set, so it stands out on the teal fill.
QToolButton* makeAddButton(const QString& tooltip, QWidget* parent) {
    QToolButton* button = makeGlyphButton(IconGlyph::add, tooltip, parent);
    button->setObjectName(QStringLiteral("addButton"));
    button->setFixedSize(addButtonSize, addButtonSize);
    button->setIconSize(QSize(32, 32));
    button->setStyleSheet(QStringLiteral("QToolButton#addButton { background: %1; border-radius: %2px; }"
                                         "QToolButton#addButton:focus { border: 2px solid %3; }")
                              .arg(ThemeColor::teal.name())
                              .arg(addButtonSize / 2)
                              .arg(ThemeColor::orange.name()));
    button->setIcon(Theme::glyphIcon(IconGlyph::add, Qt::white, 32));
    return button;
}

// The rows and the add button live in the scroll area, while "Отмена" and "ОК" go into the page
// layout beneath it, so they stay in view however far the rows scroll. The scroll area takes
// stretch 1, so it gets all the spare height.
FieldsFrame addFieldsFrame(QWidget* page, QVBoxLayout* pageLayout) {
    FieldsFrame frame{};
    frame.scroll = new QScrollArea(page);
    // The fields in it take the focus; the area itself is no stop of its own.
    frame.scroll->setFocusPolicy(Qt::NoFocus);
    // The body then follows the viewport's width, so rows wrap instead of scrolling sideways.
    frame.scroll->setWidgetResizable(true);
    frame.scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(frame.scroll);
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(16, 12, 16, 12);
    frame.rows = new QVBoxLayout;
    frame.rows->setSpacing(12);
    bodyLayout->addLayout(frame.rows);
    frame.add = makeAddButton(QStringLiteral("Добавить поле"), body);
    bodyLayout->addWidget(frame.add, 0, Qt::AlignRight);
    // With few rows, the stretch keeps the rows and the add button at the top.
    bodyLayout->addStretch();
    frame.scroll->setWidget(body);
    pageLayout->addWidget(frame.scroll, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(16, 8, 16, 12);
    buttons->addStretch();
    frame.cancel = makeFlatButton(SharedText::buttonCancel, page);
    frame.ok = makeRaisedButton(SharedText::buttonOk, page);
    buttons->addWidget(frame.cancel);
    buttons->addWidget(frame.ok);
    pageLayout->addLayout(buttons);
    pressOnCtrlEnter(frame.ok, page);
    return frame;
}

// The row layout was added to the body before the add button, so each new row lands above that
// button.
QWidget* FieldsFrame::addRow() const {
    auto* row = new QWidget(scroll->widget());
    // As tall as its content: the space below the rows stays below them.
    row->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    rows->addWidget(row);
    return row;
}

void FieldsFrame::scrollToEnd() const {
    // Deferred to the event loop so the pending layout is done first. adjustSize gives the body
    // its new height, so the scroll bar's maximum already covers the new row. With scroll as the
    // context object, the call is dropped if the scroll area is gone.
    QTimer::singleShot(0, scroll, [scroll = scroll] {
        scroll->widget()->adjustSize();
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    });
}

QToolButton* makeRowButton(char16_t glyph, const QString& tooltip, QWidget* parent) {
    QToolButton* button = makeGlyphButton(glyph, tooltip, parent);
    markFieldAccessory(button);
    // Applied after makeGlyphButton, so this size overrides the one that call gives.
    fitRowButton(button);
    return button;
}

void fitRowButton(QToolButton* button) { button->setFixedSize(rowButtonSize, rowButtonSize); }

QWidget* makeButtonSpace(QWidget* parent) {
    auto* space = new QWidget(parent);
    space->setFixedSize(rowButtonSize, rowButtonSize);
    return space;
}
