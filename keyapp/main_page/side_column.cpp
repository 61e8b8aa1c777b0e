// SPDX-License-Identifier: GPL-3.0-or-later
#include "side_column.h"

#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "widgets/buttons.h"
#include "widgets/focus_order.h"
#include "widgets/theme.h"

namespace {

// Pixels scrolled per arrow click, animated over scrollDurationMs.
constexpr int scrollStep = 40;
constexpr int scrollDurationMs = 100;

}  // namespace

SideColumn::SideColumn(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_up = makeGlyphButton(IconGlyph::arrowDropUp, QStringLiteral("Прокрутить вверх"), this);
    m_down = makeGlyphButton(IconGlyph::arrowDropDown, QStringLiteral("Прокрутить вниз"), this);
    m_scroll = new QScrollArea(this);
    // The buttons in it take the focus; the area itself is no stop of its own.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The content takes the area's width, and the stretch at the end of m_buttons keeps the
    // buttons packed at the top when they fit.
    m_scroll->setWidgetResizable(true);
    auto* content = new QWidget(m_scroll);
    m_buttons = new QVBoxLayout(content);
    m_buttons->setContentsMargins(0, 0, 0, 0);
    m_buttons->addStretch(1);
    m_scroll->setWidget(content);
    layout->addWidget(m_scroll, 1);
    // The arrows lie over the column's ends instead of taking room in it, so the buttons never move when an arrow
    // comes or goes.
    for (QToolButton* arrow : {m_up, m_down}) {
        markFieldAccessory(arrow);
        arrow->setStyleSheet(QStringLiteral("QToolButton { background: palette(window); }"));
        arrow->raise();
    }
    connect(m_up, &QToolButton::clicked, this, [this] { scrollBy(-scrollStep); });
    connect(m_down, &QToolButton::clicked, this, [this] { scrollBy(scrollStep); });
    // A range change, from added buttons or a new height, can show or hide an arrow just as
    // scrolling does.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &SideColumn::updateArrows);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, &SideColumn::updateArrows);
    updateArrows();
}

void SideColumn::addButton(QToolButton* button) {
    markFieldAccessory(button);
    // count() - 1 is the stretch's position, so each new button goes below the earlier ones and
    // the stretch stays last.
    m_buttons->insertWidget(m_buttons->count() - 1, button);
}

void SideColumn::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int arrowHeight = m_up->sizeHint().height();
    m_up->setGeometry(0, 0, width(), arrowHeight);
    m_down->setGeometry(0, height() - arrowHeight, width(), arrowHeight);
    updateArrows();
}

void SideColumn::scrollBy(int step) {
    QScrollBar* bar = m_scroll->verticalScrollBar();
    // Each click starts its own animation, which deletes itself when it ends. The end value is
    // clamped: at value 20 with minimum 0, a step of -40 ends at 0.
    auto* animation = new QPropertyAnimation(bar, "value", this);
    animation->setDuration(scrollDurationMs);
    animation->setEndValue(qBound(bar->minimum(), bar->value() + step, bar->maximum()));
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void SideColumn::updateArrows() {
    const QScrollBar* bar = m_scroll->verticalScrollBar();
    // When everything fits the range is 0 to 0, so both arrows are hidden.
    m_up->setVisible(bar->value() > bar->minimum());
    m_down->setVisible(bar->value() < bar->maximum());
}
