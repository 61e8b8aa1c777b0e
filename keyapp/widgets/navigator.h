// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QWidget;

// How a screen moves between pages without knowing the shell: pages stacked on top of each other, the top one shown.
class Navigator {
public:
    virtual ~Navigator() = default;

    // Shows the page on top; the navigator owns it from now on.
    virtual void push(QWidget* page) = 0;
    // Removes and deletes the top page; the last page stays.
    virtual void pop() = 0;
    // Replaces the top page by the given one.
    virtual void replace(QWidget* page) = 0;
    // Returns once the page has left the navigator; the window stays usable meanwhile.
    virtual void waitUntilClosed(QWidget* page) = 0;
};
