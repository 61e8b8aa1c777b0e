// SPDX-License-Identifier: GPL-3.0-or-later
#include "page_stack.h"

#include <QEventLoop>

#include "widgets/focus_order.h"

PageStack::PageStack(QWidget* parent) : QStackedWidget(parent) {}

// Null on an empty stack; otherwise the last widget added, since push always appends.
QWidget* PageStack::top() const { return count() > 0 ? widget(count() - 1) : nullptr; }

void PageStack::push(QWidget* page) {
    addWidget(page);
    setCurrentWidget(page);
    placeFieldAccessoriesLast(page);
    focusFirstField(page);
}

void PageStack::pop() {
    // The bottom page is never dropped, so popping a one-page stack does nothing.
    if (count() > 1) dropTop();
}

void PageStack::replace(QWidget* page) {
    QWidget* old = top();
    // Pushing first keeps the stack from ever being empty and makes the new page current before
    // the old one leaves; on an empty stack this is a plain push.
    push(page);
    if (old) {
        removeWidget(old);
        emit popped(old);
        old->deleteLater();
    }
}

void PageStack::dropTop() {
    QWidget* old = top();
    // Shown before the old page goes, the page below takes the focus back where the user left it.
    setCurrentIndex(count() - 2);
    removeWidget(old);
    emit popped(old);
    old->deleteLater();
}

void PageStack::waitUntilClosed(QWidget* page) {
    QEventLoop loop;
    // The nested loop ends only when popped reports this very page, whether it left by pop or
    // replace; other pages leaving keep it running.
    connect(this, &PageStack::popped, &loop, [&loop, page](QWidget* gone) {
        if (gone == page) loop.quit();
    });
    loop.exec();
}
