// SPDX-License-Identifier: GPL-3.0-or-later
#include "snack_bar.h"

#include <QEvent>
#include <QMouseEvent>
#include <QTimer>

#include "theme.h"

namespace {

constexpr int sideMargin = 20;
// The bar's bottom edge sits this far below the window's top: a bottom margin of the height minus 200.
constexpr int bottomFromTop = 200;
constexpr int swipeDistance = 60;

}  // namespace

SnackBar::SnackBar(QWidget* window, const QString& text) : QLabel(text, window) {
    setObjectName(QStringLiteral("snackBar"));
    setAccessibleName(text);
    setAlignment(Qt::AlignCenter);
    setWordWrap(true);
    setStyleSheet(QStringLiteral("QLabel#snackBar { background: %1; color: white; border-radius: 10px; "
                                 "padding: 14px 16px; }")
                      .arg(ThemeColor::teal.name()));
    window->installEventFilter(this);
}

SnackBar* SnackBar::show(QWidget* window, const QString& text, int durationMs) {
    for (SnackBar* previous : window->findChildren<SnackBar*>(QString(), Qt::FindDirectChildrenOnly))
        previous->deleteLater();
    auto* bar = new SnackBar(window, text);
    bar->place();
    bar->QLabel::show();
    bar->raise();
    QTimer::singleShot(durationMs, bar, &QObject::deleteLater);
    return bar;
}

void SnackBar::place() {
    // Measured with the style sheet's padding: unpolished, the bar came out one line of text high and cut it.
    ensurePolished();
    const int width = parentWidget()->width() - 2 * sideMargin;
    const int height = heightForWidth(width) > 0 ? heightForWidth(width) : sizeHint().height();
    setGeometry(sideMargin, bottomFromTop - height, width, height);
}

bool SnackBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) place();
    return QLabel::eventFilter(watched, event);
}

void SnackBar::mousePressEvent(QMouseEvent* event) { m_pressPos = event->pos(); }

void SnackBar::mouseMoveEvent(QMouseEvent* event) {
    const int dx = event->pos().x() - m_pressPos.x();
    move(x() + dx, y());
    if (std::abs(x() - sideMargin) > swipeDistance) deleteLater();
}
