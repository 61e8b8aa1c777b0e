// SPDX-License-Identifier: GPL-3.0-or-later
// The pages and dialogs with the keyboard alone: where the focus is when they open, where Tab and Enter take it, and
// problem lines that come and go without moving what the user aims at.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <map>
#include <memory>

#include "every_screen.h"
#include "widgets/buttons.h"
#include "widgets/entry_field.h"

namespace {

using KeyboardTest = EveryScreenTest;

QString accessibleName(QWidget* widget) {
    QAccessibleInterface* told = widget ? QAccessible::queryAccessibleInterface(widget) : nullptr;
    return told ? told->text(QAccessible::Name) : QStringLiteral("<nothing>");
}

// Where the focus of the widget's window is after the key.
QWidget* afterKey(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(window->focusWidget(), key, modifiers);
    return window->focusWidget();
}

// Enter presses the button that has the focus, whichever it is: the default one, and "Отмена" too, so the focus
// ring never shows on one button while Enter answers with another.
TEST_F(KeyboardTest, EnterPressesTheFocusedButtonOfEveryDialog) {
    for (const Made& made : dialogs()) {
        SCOPED_TRACE(made.name);
        std::unique_ptr<QWidget> dialog(made.make());
        static_cast<QDialog*>(dialog.get())->open();
        QList<QPushButton*> buttons;
        for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
            if (button->isVisibleTo(dialog.get()) && button->isEnabled()) buttons << button;
        }
        // The buttons only count their presses: nothing runs on the device.
        std::map<QPushButton*, std::unique_ptr<QSignalSpy>> presses;
        for (QPushButton* button : buttons) {
            QObject::disconnect(button, &QPushButton::clicked, nullptr, nullptr);
            presses[button] = std::make_unique<QSignalSpy>(button, &QPushButton::clicked);
        }
        for (QPushButton* focused : buttons) {
            focused->setFocus();
            QTest::keyClick(focused, Qt::Key_Return);
            for (QPushButton* button : buttons) {
                EXPECT_EQ(presses[button]->count(), button == focused ? 1 : 0)
                    << "Enter on " << focused->text().toStdString() << ", pressed: " << button->text().toStdString();
                presses[button]->clear();
            }
        }
        dialog->hide();
    }
}

// Enter in a field moves on to the next one; in the last it presses the default button, as in the group dialogs'
// "Удалить группу" without fields Enter presses the focused "ОК".
TEST_F(KeyboardTest, EnterInTheLastFieldOrOnTheFocusedDefaultButtonConfirms) {
    for (const Made& made : dialogs()) {
        SCOPED_TRACE(made.name);
        std::unique_ptr<QWidget> dialog(made.make());
        static_cast<QDialog*>(dialog.get())->open();
        QPushButton* ok = nullptr;
        for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
            if (button->isDefault()) ok = button;
        }
        if (!ok) {
            EXPECT_TRUE(dialog->findChildren<QPushButton*>().isEmpty()) << "a dialog with buttons has a default one";
            continue;
        }
        QObject::disconnect(ok, &QPushButton::clicked, nullptr, nullptr);
        QSignalSpy presses(ok, &QPushButton::clicked);
        QList<QLineEdit*> fields;
        for (QLineEdit* field : dialog->findChildren<QLineEdit*>()) {
            if (field->isVisibleTo(dialog.get()) && field->isEnabled()) fields << field;
        }
        if (fields.isEmpty()) {
            EXPECT_EQ(dialog->focusWidget(), ok) << "the default button has the focus";
        } else {
            EXPECT_EQ(dialog->focusWidget(), fields.first()) << "the first field has the focus";
        }
        for (QLineEdit* field : fields) {
            ASSERT_EQ(dialog->focusWidget(), field);
            QTest::keyClick(field, Qt::Key_Return);
            if (field != fields.last()) {
                const bool movesOn = dialog->focusWidget() == fields.at(fields.indexOf(field) + 1);
                // A dialog either moves on to its next field or takes Enter anywhere as its confirmation.
                EXPECT_TRUE(movesOn || presses.count() == 1);
                if (!movesOn) fields.at(fields.indexOf(field) + 1)->setFocus();
                presses.clear();
            }
        }
        if (fields.isEmpty()) QTest::keyClick(ok, Qt::Key_Return);
        EXPECT_EQ(presses.count(), 1) << "Enter confirms";
        dialog->hide();
    }
}

TEST_F(KeyboardTest, TabGoesFromFieldToFieldAndReachesTheEyeButtonsAfterThem) {
    auto* page = new PasswordChangePage(screen(), PasChangeMode::changePIN);
    open(page);
    QList<QWidget*> visited{m_window.focusWidget()};
    for (int press = 0; press < 8; ++press) visited << afterKey(&m_window, Qt::Key_Tab);
    const QList<QWidget*> fields{page->currentField()->edit(), page->newField()->edit(),
                                 page->repetitionField()->edit(), page->okButton()};
    EXPECT_EQ(visited.mid(0, 4), fields) << "one press from field to field, then the button";
    QList<QToolButton*> eyes = page->findChildren<QToolButton*>();
    eyes.erase(std::remove_if(eyes.begin(), eyes.end(), [](QToolButton* button) { return !button->isVisible(); }),
               eyes.end());
    int eyesReached = 0;
    for (QWidget* widget : visited.mid(4)) eyesReached += accessibleName(widget) == QStringLiteral("Показать пароль");
    EXPECT_EQ(eyesReached, 3) << "each eye button is reached after the fields";

    // From its field the eye button's keys show and hide the entry at once.
    QLineEdit* entry = page->newField()->edit();
    entry->setFocus();
    QTest::keyClick(entry, Qt::Key_H, Qt::ControlModifier);
    EXPECT_EQ(entry->echoMode(), QLineEdit::Normal);
    QTest::keyClick(entry, Qt::Key_H, Qt::ControlModifier);
    EXPECT_EQ(entry->echoMode(), QLineEdit::Password);

    // The same on the main page: the message, its pass phrase and the button, before the side buttons.
    auto* main = new MainPage(screen(), startingIn(WorkMode::ModeDS), true, QString(), [] {});
    open(main);
    QWidget* plain = m_window.focusWidget();
    EXPECT_EQ(plain->objectName(), QStringLiteral("EncryptForm"));
    QTest::keyClicks(plain, QStringLiteral("Message"));
    EXPECT_EQ(afterKey(&m_window, Qt::Key_Tab)->objectName(), QStringLiteral("passPhrase"));
    EXPECT_EQ(afterKey(&m_window, Qt::Key_Tab)->objectName(), QStringLiteral("encryptButton"));
}

// A problem line takes its room from the start: shown on "OK" and gone once its field is typed in, it moves nothing.
TEST_F(KeyboardTest, AProblemLineComesAndGoesInPlace) {
    auto* page = new PasswordChangePage(screen(), PasChangeMode::changePasNote);
    open(page);
    QCoreApplication::processEvents();
    EntryField* fields[] = {page->currentField(), page->newField(), page->repetitionField()};
    const auto positions = [&] {
        QList<QRect> shown;
        for (EntryField* field : fields) shown << QRect(field->edit()->mapTo(page, QPoint()), field->edit()->size());
        shown << QRect(page->okButton()->mapTo(page, QPoint()), page->okButton()->size());
        return shown;
    };
    const QList<QRect> before = positions();
    QTest::mouseClick(page->okButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    for (EntryField* field : fields) EXPECT_FALSE(field->problem().isEmpty());
    EXPECT_EQ(positions(), before) << "the problems appear under the fields, moving nothing";

    for (EntryField* field : fields) QTest::keyClicks(field->edit(), QStringLiteral("77"));
    QCoreApplication::processEvents();
    for (EntryField* field : fields) EXPECT_EQ(field->problem(), QString()) << "corrected, the field has no problem";
    EXPECT_EQ(positions(), before);

    // The longest problems: a new value too short, a repetition that differs.
    QTest::keyClick(fields[2]->edit(), Qt::Key_8);
    QTest::keyClick(fields[2]->edit(), Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_FALSE(fields[1]->problem().isEmpty());
    EXPECT_EQ(fields[2]->problem(), QStringLiteral("Введённые значения нового Пароль Блокнотане совпадают"));
    EXPECT_EQ(positions(), before) << "the longest problems fit their lines";
}

// A page opens with the focus in its first field, or on its first control where it has no field; back from a page
// above it, the focus is where the user left it.
TEST_F(KeyboardTest, EveryPageOpensWithTheFocusInItsFirstField) {
    const std::map<std::string, QString> expected{
        {"start screen", QStringLiteral("Старт с NFC")},
        {"settings", QStringLiteral("Предупреждать о пустой парольной фразе")},
        {"passwords", QStringLiteral("Сменить ПИН")},
        {"device", QStringLiteral("Сделать дубликат")},
        {"duplicate", QStringLiteral("PUK основного ВИРЕЛ")},
        {"groups", QStringLiteral("Группы")},
        {"notepad without tables", QStringLiteral("Добавить таблицу")},
        {"notepad", QStringLiteral("Список")},
        {"notepad settings", QStringLiteral("Включить дополнительный пароль Блокнота")},
        {"record template", QStringLiteral("Имя поля")},
        {"main page DS", QStringLiteral("Исходный текст (незашифрованный)")},
        {"main page GR", QStringLiteral("Исходный текст (незашифрованный)")},
        {"new record", QStringLiteral("Название")},
        {"password change 0", QStringLiteral("ПИН")},
        {"password change 1", QStringLiteral("PUK")},
    };
    for (const Made& page : pages()) {
        SCOPED_TRACE(page.name);
        QWidget* opened = page.make();
        open(opened);
        const auto wanted = expected.find(page.name);
        if (wanted != expected.end()) {
            EXPECT_EQ(accessibleName(m_window.focusWidget()), wanted->second);
        }
        EXPECT_TRUE(opened->isAncestorOf(m_window.focusWidget())) << "the focus is on the page";
        QWidget* left = afterKey(&m_window, Qt::Key_Tab);
        open(new PasswordChangeSelectPage(screen()));
        closeTop();
        EXPECT_EQ(m_window.focusWidget(), left) << "back on the page";
        closeTop();
    }
}

}  // namespace
