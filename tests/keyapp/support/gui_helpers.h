#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QLineEdit>
#include <QTabBar>
#include <QTest>
#include <functional>
#include <string>
#include <vector>

// How long a test waits for what must happen: reached only when something is broken, never by a loaded machine.
inline constexpr int deadlineMs = 60000;

// Runs the event loop (deferred deletes included) until the condition holds. QTRY_* macros cannot stand in here:
// outside QTest::qExec their failures reach no test result.
[[nodiscard]] inline ::testing::AssertionResult waitUntil(const std::function<bool()>& condition,
                                                          int timeoutMs = deadlineMs) {
    if (QTest::qWaitFor(condition, timeoutMs)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "not so after " << timeoutMs << " ms";
}

// Names of the visible controls under root that a screen reader would find without a name.
inline std::vector<std::string> unnamedControls(QWidget* root) {
    std::vector<std::string> unnamed;
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        const bool control = qobject_cast<QAbstractButton*>(widget) || qobject_cast<QLineEdit*>(widget);
        if (!control || !widget->isVisibleTo(root)) continue;
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        if (!accessible || accessible->text(QAccessible::Name).isEmpty())
            unnamed.push_back(widget->metaObject()->className() + (" " + widget->objectName().toStdString()));
    }
    if (auto* tabBar = root->findChild<QTabBar*>()) {
        for (int index = 0; index < tabBar->count(); ++index) {
            if (tabBar->accessibleTabName(index).isEmpty() && tabBar->tabText(index).isEmpty())
                unnamed.push_back("tab " + std::to_string(index));
        }
    }
    return unnamed;
}
