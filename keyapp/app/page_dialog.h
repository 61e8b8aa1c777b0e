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

private:
    PageStack* m_stack;
};
