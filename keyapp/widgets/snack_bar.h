// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLabel>
#include <QPoint>

// A short notice floating near the top of a window: centred text on teal, rounded corners, 20 points from the
// left and right edges. It hides itself after its duration; a sideways swipe dismisses it earlier. A newer snack
// bar replaces the one still shown.
class SnackBar : public QLabel {
    Q_OBJECT
public:
    static SnackBar* show(QWidget* window, const QString& text, int durationMs);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    SnackBar(QWidget* window, const QString& text);
    void place();

    QPoint m_pressPos;
};
