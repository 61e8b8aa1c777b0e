// SPDX-License-Identifier: GPL-3.0-or-later
#include "menu_placement.h"

#include <QEvent>
#include <QMenu>

namespace {

// Where a span of the given length starting at start lies inside [low, high], when it fits there.
int within(int start, int length, int low, int high) {
    if (length > high - low + 1) return start;
    return qBound(low, start, high - length + 1);
}

}  // namespace

bool MenuPlacement::eventFilter(QObject* watched, QEvent* event) {
    // The menu has its place by now and is not on the screen yet, so moving it does not flicker.
    if (event->type() != QEvent::Show) return false;
    auto* menu = qobject_cast<QMenu*>(watched);
    if (!menu || !menu->parentWidget()) return false;
    // A submenu belongs to the window of the menu it opens from.
    const QWidget* window = menu->parentWidget()->window();
    while (qobject_cast<const QMenu*>(window) && window->parentWidget()) window = window->parentWidget()->window();
    if (qobject_cast<const QMenu*>(window)) return false;
    const QRect area = window->geometry();
    const QRect place = menu->geometry();
    const QPoint inside(within(place.x(), place.width(), area.left(), area.right()),
                        within(place.y(), place.height(), area.top(), area.bottom()));
    if (inside != place.topLeft()) menu->move(inside);
    return false;
}
