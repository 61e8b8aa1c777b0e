// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtest/gtest.h>

#include <QAccessible>
#include <QTest>
#include <QWidget>
#include <functional>
#include <set>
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

// The visible controls under root that a screen reader finds without a name, or without the description their
// tooltip gives, each as "Class objectName (role)". Walks the accessible tree as a screen reader does.
inline std::vector<std::string> unnamedControls(QWidget* root) {
    static const std::set<QAccessible::Role> controls{
        QAccessible::PushButton,     QAccessible::CheckBox, QAccessible::RadioButton,  QAccessible::ButtonMenu,
        QAccessible::ButtonDropDown, QAccessible::ComboBox, QAccessible::EditableText, QAccessible::SpinBox,
        QAccessible::Slider,         QAccessible::PageTab,  QAccessible::List,         QAccessible::ListItem,
        QAccessible::Link,           QAccessible::Table,    QAccessible::Tree};
    std::vector<std::string> unnamed;
    const auto describe = [](QAccessibleInterface* control) {
        const QObject* object = control->object();
        std::string text = object ? object->metaObject()->className() + (" " + object->objectName().toStdString())
                                  : std::string("item");
        return text + " (role " + std::to_string(control->role()) + ")";
    };
    std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* node) {
        for (int index = 0; index < node->childCount(); ++index) {
            QAccessibleInterface* child = node->child(index);
            if (!child || child->state().invisible) continue;
            if (controls.count(child->role())) {
                const QString name = child->text(QAccessible::Name);
                const auto* widget = qobject_cast<const QWidget*>(child->object());
                const QString tip = widget ? widget->toolTip() : QString();
                if (name.trimmed().isEmpty())
                    unnamed.push_back(describe(child));
                else if (!tip.isEmpty() && tip != name && child->text(QAccessible::Description).isEmpty())
                    unnamed.push_back(describe(child) + " without its description");
            }
            walk(child);
        }
    };
    if (QAccessibleInterface* top = QAccessible::queryAccessibleInterface(root)) walk(top);
    return unnamed;
}
