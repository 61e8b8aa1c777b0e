// SPDX-License-Identifier: GPL-3.0-or-later
// The record screen offscreen: a new record from the template, an existing one shown and edited, the field rules,
// secrets masked until shown and again when the screen loses the user, and what the screen closes with.
#include "notepad/notepad_record_page.h"

#include <QClipboard>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <optional>

#include "expected_texts.h"
#include "gui_helpers.h"
#include "hostkit/plugin_host.h"
#include "notepad/notepad_dialogs.h"
#include "notepad/notepad_template.h"
#include "notepad_screen_fixture.h"
#include "widgets/entry_field.h"
#include "widgets/focus_order.h"

namespace {

// Three fields in a fixed order, title text, link and secret, so the tests can address them as
// indexes 0, 1 and 2; the secret's value is what the copy tests expect to reach the clipboard.
NotepadRecord storedRecord() {
    NotepadRecord record;
    record.fields = {{QStringLiteral("Название"), QStringLiteral("Почта"), NotepadColumnType::TypeText},
                     {QStringLiteral("Сайт"), QStringLiteral("mail.example"), NotepadColumnType::TypeURL},
                     {QStringLiteral("Пароль"), QStringLiteral("s3cret"), NotepadColumnType::TypeSecret}};
    return record;
}

// Opens one record page at a time and records how it closes: each call of the page's callback
// counts once and leaves its argument as the last result, so a test can tell "not closed" (count
// unchanged), "closed with no record" (nullopt) and "closed with a record".
class NotepadRecordPageTest : public NotepadScreenTest {
protected:
    // Resetting m_page destroys any page opened before, so a test may open a second page;
    // m_results is not reset, which is why a second page's confirmation shows as a count of 2.
    NotepadRecordPage& open(const NotepadRecord& record, NotepadRecordMode mode) {
        m_page = std::make_unique<NotepadRecordPage>(screen(), m_copyText, record, mode,
                                                     [this](const std::optional<NotepadRecord>& result) {
                                                         ++m_results;
                                                         m_result = result;
                                                     });
        return *m_page;
    }

    // Replaces the whole value of a field the way keys would: selecting everything first makes the
    // typed text overwrite the old value. Typing an empty string clicks no key, so Delete is what
    // clears the selection; a line edit gets Delete only in that case, while a multi-line editor
    // gets either Delete or the text.
    void type(NotepadRecordPage& page, int field, const QString& text) {
        QWidget* editor = page.valueEditor(field);
        if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            line->selectAll();
            QTest::keyClicks(line, text);
            if (text.isEmpty()) QTest::keyClick(line, Qt::Key_Delete);
        } else {
            auto* area = qobject_cast<QPlainTextEdit*>(editor);
            area->selectAll();
            if (text.isEmpty())
                QTest::keyClick(area, Qt::Key_Delete);
            else
                QTest::keyClicks(area, text);
        }
    }

    // Clicks the page's add button and returns the first visible field dialog among the page's
    // children, or null when the click showed none.
    FieldDialog* fieldDialog(NotepadRecordPage& page) {
        page.addFieldButton()->click();
        // A dialog closed before waits for its deletion.
        for (FieldDialog* dialog : page.findChildren<FieldDialog*>()) {
            if (dialog->isVisible()) return dialog;
        }
        return nullptr;
    }

    // Number of times the page called back; stays 0 while the page is open.
    std::unique_ptr<NotepadRecordPage> m_page;
    int m_results = 0;
    // The last callback's argument: nullopt after the record was deleted, an empty record when
    // nothing was changed.
    std::optional<NotepadRecord> m_result;
};

// The default template gives four fields: the title and another multi-line field at 0 and 1, a
// link at 2 and a one-line secret at 3.
TEST_F(NotepadRecordPageTest, ANewRecordStartsFromTheTemplateAndComesBackWithItsValues) {
    NotepadRecordPage& page = open(getDefaultRecord(m_settings), NotepadRecordMode::ModeRecCreate);
    ASSERT_EQ(page.fieldCount(), 4);
    ASSERT_TRUE(showActive(page));
    focusFirstField(&page);  // as the navigator does when it shows a page
    EXPECT_TRUE(waitUntil([&] { return page.valueEditor(0)->hasFocus(); })) << "the title is typed first";
    EXPECT_TRUE(page.isEditing());
    EXPECT_FALSE(page.editButton()) << "only an existing record has the edit and delete buttons";
    EXPECT_TRUE(qobject_cast<QLineEdit*>(page.valueEditor(3))) << "a secret is one line";
    EXPECT_TRUE(qobject_cast<QPlainTextEdit*>(page.valueEditor(1)));
    EXPECT_FALSE(page.fieldButton(0, QStringLiteral("Удалить"))->isVisibleTo(&page)) << "the title stays";
    EXPECT_TRUE(page.fieldButton(1, QStringLiteral("Удалить"))->isVisibleTo(&page));
    EXPECT_TRUE(page.fieldButton(2, QStringLiteral("Перейти")));
    EXPECT_TRUE(page.fieldButton(3, QStringLiteral("Показать")));

    // With the title empty, confirming shows the problem under field 0 and does not call back.
    page.okButton()->click();
    EXPECT_EQ(page.problemLabel(0)->text(), QStringLiteral("Первое поле не может быть пустым"));
    EXPECT_EQ(m_results, 0) << "an empty title is not confirmed";
    // The title is a line of the table's list; the other values may hold anything.
    // Pasted: control characters come from the clipboard, not from keys.
    const auto paste = [&page](int field, const QString& text) {
        auto* area = qobject_cast<QPlainTextEdit*>(page.valueEditor(field));
        area->selectAll();
        area->insertPlainText(text);
    };
    // The title carries an escape sequence and a bell, which the title check rejects; field 1
    // carries a tab, a newline and an escape, which must come back untouched.
    paste(0, QStringLiteral("Bank\x1b]0;title\x07"));
    paste(1, QStringLiteral("tab\there\nnext line\x1b[0m"));
    page.okButton()->click();
    EXPECT_EQ(page.problemLabel(0)->text(), QStringLiteral("Содержит управляющий или невидимый символ"));
    EXPECT_EQ(m_results, 0);

    // Retyping the title clears its problem; field 1 keeps its pasted value, so the result checked
    // below holds the control characters as pasted.
    type(page, 0, QStringLiteral("Bank"));
    type(page, 3, QStringLiteral("1234"));
    page.okButton()->click();
    ASSERT_EQ(m_results, 1);
    ASSERT_TRUE(m_result);
    ASSERT_EQ(m_result->fields.size(), 4);
    EXPECT_EQ(m_result->fields[0].value, QStringLiteral("Bank"));
    EXPECT_EQ(m_result->fields[1].value, QStringLiteral("tab\there\nnext line\x1b[0m"));
    EXPECT_EQ(m_result->fields[3].value, QStringLiteral("1234"));
    EXPECT_EQ(m_result->fields[3].type, NotepadColumnType::TypeSecret);
    // Confirming closes the page through the shell exactly once.
    EXPECT_EQ(m_shell.pops, 1);
}

// The proposed name numbers the field after the ones present: four fields give "Поле №5", and
// after one is added the next dialog proposes "Поле №6".
TEST_F(NotepadRecordPageTest, TheFieldDialogProposesTheNextNumberAndAddsTheChosenType) {
    NotepadRecordPage& page = open(getDefaultRecord(m_settings), NotepadRecordMode::ModeRecCreate);
    FieldDialog* dialog = fieldDialog(page);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->nameEdit()->text(), QStringLiteral("Поле №5"));
    EXPECT_EQ(dialog->typeChoice()->currentText(), QStringLiteral("Текст"));
    QStringList types;
    for (int index = 0; index < dialog->typeChoice()->count(); ++index) types << dialog->typeChoice()->itemText(index);
    EXPECT_EQ(types, (QStringList{"Текст", "Ссылка", "Скрытое"}));
    // Index 2 is "Скрытое", so the added field gets the one-line editor a secret uses.
    dialog->typeChoice()->setCurrentIndex(2);
    dialog->okButton()->click();
    ASSERT_EQ(page.fieldCount(), 5);
    EXPECT_TRUE(qobject_cast<QLineEdit*>(page.valueEditor(4)));
    EXPECT_TRUE(page.isChanged());

    // The dialog's "Отмена" adds nothing.
    dialog = fieldDialog(page);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->nameEdit()->text(), QStringLiteral("Поле №6"));
    dialog->cancelButton()->click();
    EXPECT_EQ(page.fieldCount(), 5);
}

// No message is expected for the first deletion, so a question there would fail the test; with a
// value typed, the first question is answered with cancel and keeps the field, the second is
// confirmed and removes it.
TEST_F(NotepadRecordPageTest, InANewRecordOnlyAFieldWithAValueAsksBeforeItGoes) {
    NotepadRecordPage& page = open(getDefaultRecord(m_settings), NotepadRecordMode::ModeRecCreate);
    page.fieldButton(1, QStringLiteral("Удалить"))->click();
    EXPECT_EQ(page.fieldCount(), 3) << "an empty field goes at once";
    EXPECT_TRUE(page.isChanged());

    type(page, 1, QStringLiteral("https://example.org"));
    m_ui.expectMessage(titleWarning, QStringLiteral("Удалить поле?"), Interaction::answerCancel);
    page.fieldButton(1, QStringLiteral("Удалить"))->click();
    EXPECT_EQ(page.fieldCount(), 3);
    m_ui.expectMessage(titleWarning, QStringLiteral("Удалить поле?"));
    page.fieldButton(1, QStringLiteral("Удалить"))->click();
    EXPECT_EQ(page.fieldCount(), 2);
    // Fails if any expected message was never shown.
    m_ui.expectAllShown();
}

// In view mode the editors are disabled and the field buttons hidden; confirming without editing
// closes with an empty record rather than with no result.
TEST_F(NotepadRecordPageTest, AnExistingRecordIsShownUntilEditingIsTurnedOn) {
    NotepadRecordPage& page = open(storedRecord(), NotepadRecordMode::ModeRecEdit);
    EXPECT_FALSE(page.isEditing());
    EXPECT_FALSE(page.valueEditor(0)->isEnabled());
    EXPECT_FALSE(page.addFieldButton()->isVisibleTo(&page));
    EXPECT_FALSE(page.fieldButton(1, QStringLiteral("Удалить"))->isVisibleTo(&page));
    page.okButton()->click();
    ASSERT_EQ(m_results, 1);
    ASSERT_TRUE(m_result);
    EXPECT_TRUE(m_result->isEmpty()) << "nothing changes without editing";

    NotepadRecordPage& edited = open(storedRecord(), NotepadRecordMode::ModeRecEdit);
    edited.editButton()->click();
    EXPECT_TRUE(edited.isEditing());
    EXPECT_FALSE(edited.isChanged()) << "turning editing on is no change";
    EXPECT_TRUE(edited.valueEditor(0)->isEnabled());
    EXPECT_TRUE(edited.addFieldButton()->isVisibleTo(&edited));
    // In an existing record every deletion asks, also of an empty field.
    type(edited, 1, QString());
    m_ui.expectMessage(titleWarning, QStringLiteral("Удалить поле?"));
    edited.fieldButton(1, QStringLiteral("Удалить"))->click();
    // Clearing the title blocks the confirmation as in a new record, so the result count stays at
    // 1 until the title is filled again.
    type(edited, 0, QString());
    edited.okButton()->click();
    EXPECT_EQ(edited.problemLabel(0)->text(), QStringLiteral("Первое поле не может быть пустым"));
    type(edited, 0, QStringLiteral("Mail 2"));
    edited.okButton()->click();
    ASSERT_EQ(m_results, 2);
    ASSERT_TRUE(m_result);
    // Two fields remain: the site field was deleted above, leaving the title and the password.
    ASSERT_EQ(m_result->fields.size(), 2);
    EXPECT_EQ(m_result->fields[0].value, QStringLiteral("Mail 2"));
    EXPECT_EQ(m_result->fields[1].name, QStringLiteral("Пароль"));
    m_ui.expectAllShown();
}

// Cancelling the question leaves the page open with no result; confirming it closes with nullopt
// and pops the page once.
TEST_F(NotepadRecordPageTest, DeletingTheRecordClosesWithoutAResult) {
    NotepadRecordPage& page = open(storedRecord(), NotepadRecordMode::ModeRecEdit);
    m_ui.expectMessage(titleWarning, QStringLiteral("Удалить запись?"), Interaction::answerCancel);
    page.deleteButton()->click();
    EXPECT_EQ(m_results, 0);
    m_ui.expectMessage(titleWarning, QStringLiteral("Удалить запись?"));
    page.deleteButton()->click();
    ASSERT_EQ(m_results, 1);
    EXPECT_FALSE(m_result);
    EXPECT_EQ(m_shell.pops, 1);
    m_ui.expectAllShown();
}

// Escape takes the same path as leaving: with no changes it closes at once with an empty record,
// with changes it asks first.
TEST_F(NotepadRecordPageTest, LeavingWithChangesAsksAndEscapeLeavesAsTheArrowDoes) {
    NotepadRecordPage& page = open(storedRecord(), NotepadRecordMode::ModeRecEdit);
    ASSERT_TRUE(showActive(page));
    QTest::keyClick(&page, Qt::Key_Escape);
    ASSERT_EQ(m_results, 1) << "without changes the screen closes at once";
    EXPECT_TRUE(m_result && m_result->isEmpty());

    NotepadRecordPage& changed = open(storedRecord(), NotepadRecordMode::ModeRecEdit);
    ASSERT_TRUE(showActive(changed));
    changed.editButton()->click();
    type(changed, 0, QStringLiteral("Other"));
    m_ui.expectMessage(titleWarning, QStringLiteral("Удалить внесённые изменения в запись?"),
                       Interaction::answerCancel);
    // Escape is sent to the focused editor, not to the page, and still reaches the leave path;
    // answering cancel keeps the page open.
    QTest::keyClick(changed.valueEditor(0), Qt::Key_Escape);
    EXPECT_EQ(m_results, 1) << "\"Отмена\" stays on the screen";
    m_ui.expectMessage(titleWarning, QStringLiteral("Удалить внесённые изменения в запись?"));
    // Confirming the question closes the page with an empty record, so the typed title is not
    // returned.
    changed.leave();
    ASSERT_EQ(m_results, 2);
    EXPECT_TRUE(m_result && m_result->isEmpty()) << "the changes are dropped";
    m_ui.expectAllShown();
}

// Three ways of losing the user are tried in turn, each after revealing the secret again: an
// activation change sent straight to the page, hiding the page, and the application-wide
// maskShownSecrets call.
TEST_F(NotepadRecordPageTest, SecretsAreMaskedUntilShownAndAgainWhenTheScreenLosesTheUser) {
    NotepadRecordPage& page = open(storedRecord(), NotepadRecordMode::ModeRecEdit);
    auto* secret = qobject_cast<QLineEdit*>(page.valueEditor(2));
    ASSERT_TRUE(secret);
    EXPECT_EQ(secret->echoMode(), QLineEdit::Password);
    page.fieldButton(2, QStringLiteral("Показать"))->click();
    EXPECT_TRUE(page.isRevealed(2));
    // While revealed, the button's accessible name tells what a click will do next.
    EXPECT_EQ(page.fieldButton(2, QStringLiteral("Показать"))->accessibleName(), QStringLiteral("Скрыть"));

    QEvent deactivated(QEvent::ActivationChange);
    QApplication::sendEvent(&page, &deactivated);
    EXPECT_FALSE(page.isRevealed(2)) << "another window took the focus";

    page.show();
    page.fieldButton(2, QStringLiteral("Показать"))->click();
    page.hide();
    EXPECT_FALSE(page.isRevealed(2)) << "the screen was hidden";

    page.show();
    page.fieldButton(2, QStringLiteral("Показать"))->click();
    maskShownSecrets();
    EXPECT_FALSE(page.isRevealed(2)) << "the application locked";
    EXPECT_EQ(page.fieldButton(2, QStringLiteral("Показать"))->accessibleName(), QStringLiteral("Показать"));
}

// Copying goes through the page's copy service: every copied text is recorded in click order, but
// only the secret is given a clearing delay, taken from clipboardClearSeconds at the time of the
// copy.
TEST_F(NotepadRecordPageTest, CopyTakesTheFieldsTextAndALinkOpensAsTyped) {
    m_applSettings.clipboardClearSeconds = 45;
    NotepadRecordPage& page = open(storedRecord(), NotepadRecordMode::ModeRecEdit);
    page.fieldButton(2, QStringLiteral("Копировать"))->click();
    page.fieldButton(0, QStringLiteral("Копировать"))->click();
    EXPECT_EQ(m_copied, (QStringList{"s3cret", "Почта"})) << "a masked secret is copied as it is";
    EXPECT_EQ(m_secretDelays, QList<std::chrono::seconds>{std::chrono::seconds(45)}) << "only the secret leaves again";
    page.fieldButton(1, QStringLiteral("Перейти"))->click();
    // The link is opened exactly as stored, with no scheme added.
    EXPECT_EQ(m_ui.openedUrls, QStringList{"mail.example"});
    // Every control on the page has an accessible name.
    EXPECT_TRUE(unnamedControls(&page).empty());
}

// With the real clipboard plug-in: the secret leaves the clipboard after the settings' delay, and at once when the
// application locks.
TEST_F(NotepadRecordPageTest, ACopiedSecretLeavesTheClipboard) {
    hostkit::PluginHost clipboardHost;
    ASSERT_FALSE(clipboardHost.loadPlugin(VIREL_CLIPBRIDGE_LIBRARY, "CopyTextPlugin"));
    CopyText clipboard(clipboardHost.messenger());
    NotepadRecordPage page(screen(), clipboard, storedRecord(), NotepadRecordMode::ModeRecEdit,
                           [](const std::optional<NotepadRecord>&) {});
    const auto clipboardHolds = [](const QString& text) {
        return waitUntil([&text] { return QGuiApplication::clipboard()->text() == text; });
    };

    // With a one-second delay the secret first appears on the system clipboard and then is gone
    // without any further call.
    m_applSettings.clipboardClearSeconds = 1;
    page.fieldButton(2, QStringLiteral("Копировать"))->click();
    ASSERT_TRUE(clipboardHolds(QStringLiteral("s3cret")));
    EXPECT_TRUE(clipboardHolds(QString()));

    // With the delay at 0 the clipboard is emptied here by clearCopiedSecret, the call the test's
    // opening comment ties to locking the application.
    m_applSettings.clipboardClearSeconds = 0;
    page.fieldButton(2, QStringLiteral("Копировать"))->click();
    ASSERT_TRUE(clipboardHolds(QStringLiteral("s3cret")));
    clipboard.clearCopiedSecret();
    EXPECT_TRUE(clipboardHolds(QString()));
}

}  // namespace
