// SPDX-License-Identifier: GPL-3.0-or-later
// What the user types as a secret into the application's screens is nowhere in the process's writable memory once the
// user has gone back to the start screen: neither in UTF-16 (Qt's strings, the line edits) nor in UTF-8 (the secret
// type, the channel, the plug-in and the library). Typed for real into the shown window, against the real device
// plug-in on the private rig.

#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

#include "app/main_form.h"
#include "app/my_app.h"
#include "app/page_stack.h"
#include "app_rig.h"
#include "card_secrets.h"
#include "groups/group_dialog.h"
#include "groups/group_management_page.h"
#include "gui_helpers.h"
#include "main_page/main_page.h"
#include "main_page_probe.h"
#include "memory_scan.h"
#include "notepad/notepad_dialogs.h"
#include "notepad/notepad_page.h"
#include "notepad/notepad_record_page.h"
#include "reader_connection/reader_connection.h"
#include "widgets/entry_field.h"

namespace {

// Typed with QTest::keyClicks, which sends Latin-1 characters only.
constexpr char16_t pinUnits[] = u"58213947";
constexpr char16_t passPhraseUnits[] = u"Typed pass phrase 7Qx for the DS form";
constexpr char16_t notepadSecretUnits[] = u"Typed notepad secret Kv9 in a record";
constexpr char16_t groupPhraseUnits[] = u"GroupPhrase3Wz";

class SecretMemoryGuiTest : public AppRigTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(AppRigTest::SetUp());
        // A PIN of eight digits, so that its copies can be told from other digits in memory.
        ReaderConnection reader(m_host->messenger(), [](int) {});
        ASSERT_EQ(reader.readerConnect(m_ui), 0);
        ASSERT_EQ(reader.readerChangePin(SecretText(testPin), SecretText(m_pin.text())), 0);
        reader.readerDisconnect();
        reader.forget();
    }

    void TearDown() override { m_ui.expectAllShown(); }

    // The test's own string of the secret goes as the application's copies must.
    static void typeSecret(QWidget* widget, const MemoryNeedle& needle) {
        QString text = needle.text();
        QTest::keyClicks(widget, text);
        wipe(text);
    }

    void triggerMenu(QWidget* page, const QString& text) {
        for (QAction* action : page->findChild<QMenu*>()->actions()) {
            if (action->text() == text) return action->trigger();
        }
        ADD_FAILURE() << "no menu entry " << text.toStdString();
    }

    // The modal dialog that action opens is handed to answer, which must close it.
    template <typename Dialog>
    void withDialog(const std::function<void()>& action, const std::function<void(Dialog&)>& answer) {
        bool seen = false;
        QTimer::singleShot(0, [&] {
            if (auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget())) {
                seen = true;
                answer(*dialog);
            }
        });
        action();
        EXPECT_TRUE(seen) << "no " << Dialog::staticMetaObject.className() << " opened";
    }

    // "Зашифровать" on the DS form with the pass phrase typed twice, as the form asks by default.
    void encryptMessage(MainPage& page) {
        CommonContainer* ds = modeForm(page, WorkMode::ModeDS);
        ASSERT_NE(ds, nullptr);
        ds->findChild<QPlainTextEdit*>(QStringLiteral("EncryptForm"))->setPlainText(QStringLiteral("текст письма"));
        auto* phrase = ds->findChild<QLineEdit*>(QStringLiteral("passPhrase"));
        auto* encrypt = ds->findChild<QPushButton*>(QStringLiteral("encryptButton"));
        for (int typed = 0; typed < 2; ++typed) {
            typeSecret(phrase, m_passPhrase);
            encrypt->click();
        }
        EXPECT_FALSE(ds->form().encryptedText().isEmpty());
    }

    // A new record in a new table, its secret field typed, saved to the device on leaving.
    void saveNotepadSecret(MyApp& app, MainPage& page) {
        triggerMenu(&page, QStringLiteral("Блокнот"));
        auto* notepad = qobject_cast<NotepadPage*>(app.navigator().top());
        ASSERT_NE(notepad, nullptr);
        notepad->addButton()->click();
        auto* table = notepad->findChild<TableNameDialog*>();
        ASSERT_NE(table, nullptr);
        QTest::keyClicks(table->nameEdit(), QStringLiteral("Mail"));
        table->okButton()->click();
        const QRect row = notepad->list()->visualItemRect(notepad->list()->item(0));
        QTest::mouseClick(notepad->list()->viewport(), Qt::LeftButton, {}, row.center());
        ASSERT_TRUE(notepad->showsRecords());
        notepad->addButton()->click();
        auto* record = qobject_cast<NotepadRecordPage*>(app.navigator().top());
        ASSERT_NE(record, nullptr);
        QTest::keyClicks(record->valueEditor(0), QStringLiteral("Bank"));
        auto* secret = qobject_cast<QLineEdit*>(record->valueEditor(3));
        ASSERT_NE(secret, nullptr);
        typeSecret(secret, m_notepadSecret);
        const QPointer<NotepadRecordPage> leaving(record);
        record->okButton()->click();
        ASSERT_TRUE(waitUntil([&] { return leaving.isNull(); }));
        const NotepadRecordField& field = notepad->notepad().tables.at(0).records.at(0).fields.at(3);
        EXPECT_TRUE(SecretText(field.value) == SecretText(m_notepadSecret.text()))
            << "the record keeps what was typed after its screen wiped the entry";
        notepad->leave();
        m_ui.expectMessage(QStringLiteral("Предупреждение"),
                           QStringLiteral("Сохранить на носитель внесённые изменения?"))
            .expectMessage(QStringLiteral("Сообщение"), QStringLiteral("Блокнот сохранён на носителе"));
        const QPointer<NotepadPage> closing(notepad);
        notepad->leave();
        ASSERT_TRUE(waitUntil([&] { return closing.isNull(); }));
    }

    // "Создать группу" with its pass phrase typed into the dialog.
    void createGroup(MyApp& app, MainPage& page) {
        triggerMenu(&page, QStringLiteral("Группы"));
        auto* groups = qobject_cast<GroupManagementPage*>(app.navigator().top());
        ASSERT_NE(groups, nullptr);
        QPushButton* create = nullptr;
        for (QPushButton* tile : groups->tiles()) {
            if (tile->text() == QStringLiteral("Создать\nгруппу")) create = tile;
        }
        ASSERT_NE(create, nullptr);
        withDialog<GroupDialog>([&] { create->click(); },
                                [&](GroupDialog& dialog) {
                                    QTest::keyClicks(dialog.nameField()->edit(), QStringLiteral("family"));
                                    typeSecret(dialog.passPhraseField()->edit(), m_groupPhrase);
                                    dialog.okButton()->click();
                                });
        const QPointer<QWidget> leaving(groups);
        app.navigator().pop();
        ASSERT_TRUE(waitUntil([&] { return leaving.isNull(); }));
    }

    const MemoryNeedle m_pin{pinUnits};
    const MemoryNeedle m_passPhrase{passPhraseUnits};
    const MemoryNeedle m_notepadSecret{notepadSecretUnits};
    const MemoryNeedle m_groupPhrase{groupPhraseUnits};
};

TEST_F(SecretMemoryGuiTest, SecretsTypedIntoTheScreensAreGoneAfterTheStartScreen) {
    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    MyApp app(m_host->messenger(), std::make_unique<ReaderConnection>(m_host->messenger(), [](int) {}), settings, &m_ui,
              &m_ui);
    app.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&app, deadlineMs));
    m_ui.expectMessage(QStringLiteral("Сообщение"),
                       QStringLiteral("Установлено значение PUK по умолчанию! Смените PUK!"), Interaction::answerCancel)
        .expectPasswordPrompt(PasMode::ModePIN, {m_pin.text()});
    QTest::mouseClick(app.findChild<QPushButton*>(QStringLiteral("startUsbButton")), Qt::LeftButton);
    MainPage* page = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (page = qobject_cast<MainPage*>(app.navigator().top())) != nullptr; }));

    encryptMessage(*page);
    saveNotepadSecret(app, *page);
    createGroup(app, *page);
    EXPECT_EQ(m_passPhrase.utf16Copies(), 1) << "the scan finds what the form's field still shows";
    EXPECT_GE(m_pin.utf8Copies(), 1) << "the scan finds the cached PIN";

    const QPointer<MainPage> leaving(page);
    triggerMenu(page, QStringLiteral("Стартовая страница"));
    ASSERT_TRUE(waitUntil([&] { return leaving.isNull(); }));

    const struct {
        const char* secret;
        const MemoryNeedle& needle;
    } typed[] = {{"PIN", m_pin},
                 {"pass phrase", m_passPhrase},
                 {"notepad secret", m_notepadSecret},
                 {"group pass phrase", m_groupPhrase}};
    for (const auto& secret : typed) {
        EXPECT_EQ(secret.needle.utf16Copies(), 0) << secret.secret << " in UTF-16";
        EXPECT_EQ(secret.needle.utf8Copies(), 0) << secret.secret << " in UTF-8";
    }
}

}  // namespace
