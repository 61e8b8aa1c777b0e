// SPDX-License-Identifier: GPL-3.0-or-later
// The duplicate screens offscreen: the duplicate page's fields and their checks, the hidden entrance to the backup
// page, the backup page's tiles and the backup dialog's fields in each mode.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include "device_fixture.h"
#include "duplicate/dubl_card_page.h"
#include "duplicate/dubl_card_page_new.h"
#include "duplicate/dubl_dialog.h"
#include "gui_helpers.h"
#include "recording_shell.h"
#include "scripted_platform.h"
#include "widgets/app_bar.h"
#include "widgets/buttons.h"
#include "widgets/entry_field.h"
#include "widgets/focus_order.h"

namespace {

// Placeholders of the duplicate page's four fields in field order: the main device's PUK and PIN,
// then the duplicate's PUK and PIN.
const QStringList pageLabels = {QStringLiteral("PUK основного ВИРЕЛ"), QStringLiteral("ПИН основного ВИРЕЛ"),
                                QStringLiteral("PUK дубля ВИРЕЛ"), QStringLiteral("ПИН дубля ВИРЕЛ")};

// A notepad copy whose read and write both report 0 and never change the bytes.
NotepadCopy noNotepad() {
    return {[](QByteArray&, ReaderConnection&) { return int64_t{0}; },
            [](const QByteArray&, ReaderConnection&) { return int64_t{0}; }};
}

class DublPagesTest : public DeviceFixture {
protected:
    // The fixture owns every page the shell recorded as pushed and deletes them.
    ~DublPagesTest() override { qDeleteAll(m_shell.pushed); }

    ScreenContext screen() {
        return ScreenContext{m_shell, m_shell, m_context, m_settings, m_applSettings, &m_messenger};
    }
    void tapTitle(DublCardPage& page) { QTest::mouseClick(page.titleBar(), Qt::LeftButton); }
    void tapField(DublCardPage& page, int index) { QTest::mouseClick(page.field(index)->edit(), Qt::LeftButton); }
    // The backup page counts as opened only if it is the last page pushed.
    bool backupPageOpened() const {
        return !m_shell.pushed.isEmpty() && m_shell.pushed.last()->objectName() == QStringLiteral("dublCardPageNew");
    }

    QTemporaryDir m_dir;
    // Settings are kept in an INI file inside the temporary directory.
    QSettings m_settings{m_dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat};
    ApplSettings m_applSettings;
    RecordingShell m_shell;
    ScriptedPlatform m_platform;
    DublContext m_dubl{m_ui, m_platform, &m_messenger, m_groups, noNotepad(), [](const QString&) {}, {}, [](int) {}};
};

// Each field is a password entry of at most 255 characters; with only field 1 filled, OK marks the
// other three as "must enter" plus their label and opens nothing.
TEST_F(DublPagesTest, TheDuplicatePageAsksForEveryEmptyFieldAndStartsNothing) {
    DublCardPage page(screen(), noNotepad());
    page.show();
    focusFirstField(&page);  // as the navigator does when it shows a page
    for (int index = 0; index < pageLabels.size(); ++index) {
        QLineEdit* edit = page.field(index)->edit();
        EXPECT_EQ(edit->placeholderText(), pageLabels.at(index));
        EXPECT_EQ(edit->maxLength(), 255);
        EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
    }
    EXPECT_TRUE(waitUntil([&] { return page.field(0)->edit()->hasFocus(); }));

    QTest::keyClicks(page.field(1)->edit(), QStringLiteral("1234"));
    page.okButton()->click();
    for (int index = 0; index < pageLabels.size(); ++index)
        EXPECT_EQ(page.field(index)->problem(),
                  index == 1 ? QString() : QStringLiteral("Необходимо ввести ") + pageLabels.at(index));
    // A failed check shows no dialog, makes no device call and leaves the page on the stack.
    EXPECT_TRUE(m_ui.shown().isEmpty());
    EXPECT_TRUE(m_device.calls().empty());
    EXPECT_EQ(m_shell.pops, 0);
}

// Taps alternate between the title and field 2, the duplicate's PUK, and the fifth tap, on the
// title, opens the backup page; field 3 or OK resets the count.
TEST_F(DublPagesTest, FiveTapsBetweenTitleAndTheDuplicatesPukOpenTheBackupPage) {
    DublCardPage page(screen(), noNotepad());
    page.show();
    // Another field, or "OK", starts the sequence over.
    tapTitle(page);
    tapField(page, 2);
    tapTitle(page);
    tapField(page, 3);
    tapTitle(page);
    tapField(page, 2);
    tapTitle(page);
    page.okButton()->click();
    tapTitle(page);
    EXPECT_FALSE(backupPageOpened());

    tapTitle(page);
    tapField(page, 2);
    tapTitle(page);
    tapField(page, 2);
    EXPECT_FALSE(backupPageOpened());
    tapTitle(page);
    ASSERT_TRUE(backupPageOpened());
    // It starts over after opening.
    tapTitle(page);
    tapField(page, 2);
    tapTitle(page);
    tapField(page, 2);
    EXPECT_EQ(m_shell.pushed.size(), 1);
}

// The backup page has one tile per step: creating the request, reading the backup data, and
// writing the backed-up data.
TEST_F(DublPagesTest, TheBackupPageOffersTheThreeStepsInOrder) {
    DublCardPageNew page(screen(), noNotepad());
    EXPECT_EQ(page.tile(DublMode::createRequest)->text(), QStringLiteral("Создать запрос\nдля резервирования"));
    EXPECT_EQ(page.tile(DublMode::acceptRequest)->text(), QStringLiteral("Считать данные\nдля резервирования"));
    EXPECT_EQ(page.tile(DublMode::acceptDubl)->text(), QStringLiteral("Записать зарезервированные\nданные"));
}

// Per mode: createRequest asks for the PIN and phrase, acceptRequest for all four, acceptDubl for
// everything but the request; the phrase takes 30 characters, and only the request is shown in
// clear.
TEST_F(DublPagesTest, TheBackupDialogShowsTheFieldsOfItsMode) {
    const QString pin = QStringLiteral("ПИН"), puk = QStringLiteral("PUK"),
                  phrase = QStringLiteral("Парольная фраза резервной копии"),
                  request = QStringLiteral("Запрос на резервирование");
    const struct {
        DublMode mode;
        QString title;
        QStringList fields;
    } modes[] = {
        {DublMode::createRequest, QStringLiteral("Создать запрос"), {pin, phrase}},
        {DublMode::acceptRequest, QStringLiteral("Получить данные"), {pin, puk, phrase, request}},
        {DublMode::acceptDubl, QStringLiteral("Записать данные"), {pin, puk, phrase}},
    };
    const QString missing[] = {QStringLiteral("Необходимо ввести ПИН"), QStringLiteral("Необходимо ввести PUK"),
                               QStringLiteral("Необходимо ввести парольную фразу"),
                               QStringLiteral("Необходимо ввести запрос на резервирование")};
    for (const auto& entry : modes) {
        DublDialog dialog(entry.mode, m_dubl, nullptr);
        EXPECT_EQ(dialog.windowTitle(), entry.title);
        const QString all[] = {pin, puk, phrase, request};
        for (int index = 0; index < 4; ++index) {
            QLineEdit* edit = dialog.entry(all[index]);
            ASSERT_EQ(edit != nullptr, entry.fields.contains(all[index])) << entry.title.toStdString();
            if (!edit) continue;
            EXPECT_EQ(edit->maxLength(), all[index] == phrase ? 30 : 255);
            EXPECT_EQ(edit->echoMode(), all[index] == request ? QLineEdit::Normal : QLineEdit::Password);
        }
        // OK on empty fields flags only the fields of that mode and leaves the dialog rejected.
        dialog.okButton()->click();
        for (int index = 0; index < 4; ++index)
            EXPECT_EQ(dialog.problem(all[index]), entry.fields.contains(all[index]) ? missing[index] : QString());
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
    }
    EXPECT_TRUE(m_device.calls().empty());

    DublDialog dialog(DublMode::acceptDubl, m_dubl, nullptr);
    // Typing 31 characters into the phrase keeps only 30.
    QTest::keyClicks(dialog.entry(phrase), QString(31, QLatin1Char('x')));
    EXPECT_EQ(dialog.entry(phrase)->text(), QString(30, QLatin1Char('x')));
    dialog.show();
    // The PIN field gets focus when the dialog is shown, and Cancel rejects the dialog and hides
    // it.
    EXPECT_TRUE(waitUntil([&] { return dialog.entry(pin)->hasFocus(); }));
    dialog.cancelButton()->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_FALSE(dialog.isVisible());
}

}  // namespace
