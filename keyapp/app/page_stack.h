// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStackedWidget>

#include "widgets/navigator.h"

// The window's navigator. A page opens with the focus in its first field (see focus_order.h); back on a page, the
// focus is where it was.
class PageStack : public QStackedWidget, public Navigator {
    Q_OBJECT
public:
    explicit PageStack(QWidget* parent = nullptr);

    void push(QWidget* page) override;
    void pop() override;
    void replace(QWidget* page) override;
    void waitUntilClosed(QWidget* page) override;

    QWidget* top() const;
    int depth() const { return count(); }

signals:
    // Emitted after the given page has left the stack (before it is deleted).
    void popped(QWidget* page);

private:
    void dropTop();
};
