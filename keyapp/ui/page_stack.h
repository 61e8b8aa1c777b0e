#pragma once

#include <QStackedWidget>

// The navigator: pages stacked on top of each other; the top one is shown.
class PageStack : public QStackedWidget {
    Q_OBJECT
public:
    explicit PageStack(QWidget* parent = nullptr);

    void push(QWidget* page);
    // Removes and deletes the top page; the last page stays.
    void pop();
    // Replaces the top page by the given one.
    void replace(QWidget* page);

    QWidget* top() const;
    int depth() const { return count(); }

signals:
    // Emitted after the given page has left the stack (before it is deleted).
    void popped(QWidget* page);

private:
    void dropTop();
};
