// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

#include "widgets/navigator.h"

class PageStack;

// Pages above a modal dialog (the password prompt's links) with a navigator of their own; leaving the first page
// closes the window. It has no frame of its own and is laid over the main window's pages, so the page reads as one
// of the window's.
class PageDialog : public QDialog, public Navigator {
    Q_OBJECT
public:
    explicit PageDialog(QWidget* parent);

    void push(QWidget* page) override;
    void pop() override;
    void replace(QWidget* page) override;
    void waitUntilClosed(QWidget* page) override;

protected:
    // Enter is the pages' own, as in the main window: it presses no default button of this frame.
    void keyPressEvent(QKeyEvent* event) override;

private:
    PageStack* m_stack;
};
