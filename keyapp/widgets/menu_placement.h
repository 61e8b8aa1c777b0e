// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

// Keeps every pop-up menu of the application inside the window it belongs to: a menu that would stick out past the
// window's edge (the app bar's menu at the right, a text area's menu near the bottom) is moved in. Installed once
// on the application.
class MenuPlacement : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
