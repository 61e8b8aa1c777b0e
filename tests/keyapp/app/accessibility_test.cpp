// SPDX-License-Identifier: GPL-3.0-or-later
// What a screen reader finds on every page and in every dialog: a name for each control, the tooltip's word where it
// says more, and each dialog's title and text.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QLabel>
#include <QTabWidget>
#include <QTextEdit>
#include <memory>

#include "every_screen.h"

namespace {

using AccessibilityTest = EveryScreenTest;

TEST_F(AccessibilityTest, EveryControlOfEveryPageHasAName) {
    for (const Made& page : pages()) {
        SCOPED_TRACE(page.name);
        QWidget* opened = page.make();
        open(opened);
        EXPECT_EQ(unnamedControls(opened), std::vector<std::string>{}) << page.name;
        // The other tabs' forms are hidden until their tab is chosen.
        if (auto* tabs = opened->findChild<QTabWidget*>()) {
            for (int index = 0; index < tabs->count(); ++index) {
                tabs->setCurrentIndex(index);
                EXPECT_EQ(unnamedControls(opened), std::vector<std::string>{}) << page.name << " tab " << index;
            }
        }
        closeTop();
    }
}

TEST_F(AccessibilityTest, EveryDialogTellsItsTitleAndTextAndNamesItsControls) {
    for (const Made& made : dialogs()) {
        SCOPED_TRACE(made.name);
        std::unique_ptr<QWidget> dialog(made.make());
        static_cast<QDialog*>(dialog.get())->open();
        EXPECT_EQ(unnamedControls(dialog.get()), std::vector<std::string>{});
        QAccessibleInterface* told = QAccessible::queryAccessibleInterface(dialog.get());
        ASSERT_NE(told, nullptr);
        EXPECT_EQ(told->role(), QAccessible::Dialog);
        EXPECT_FALSE(told->text(QAccessible::Name).isEmpty());
        if (const auto* title = dialog->findChild<QLabel*>(QStringLiteral("dialogTitle"))) {
            EXPECT_EQ(told->text(QAccessible::Name), title->text());
        }
        if (const auto* text = dialog->findChild<QLabel*>(QStringLiteral("dialogText"))) {
            EXPECT_EQ(told->text(QAccessible::Description), text->text());
        }
        if (const auto* text = dialog->findChild<QTextEdit*>(QStringLiteral("dialogText"))) {
            EXPECT_EQ(told->text(QAccessible::Description), text->toPlainText());
        }
        dialog->hide();
    }
}

}  // namespace
