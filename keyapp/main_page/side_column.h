// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class QScrollArea;
class QToolButton;
class QVBoxLayout;

// A column of icon buttons beside a text area, with arrows over its ends that scroll it when it does not fit.
class SideColumn : public QWidget {
    Q_OBJECT
public:
    explicit SideColumn(QWidget* parent = nullptr);

    void addButton(QToolButton* button);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void scrollBy(int step);
    void updateArrows();

    QToolButton* m_up;
    QToolButton* m_down;
    QScrollArea* m_scroll;
    QVBoxLayout* m_buttons;
};
