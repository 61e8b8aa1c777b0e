// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QSettings>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "app/main_form.h"
#include "app/page_stack.h"
#include "copy_text/copy_text.h"
#include "device_fixture.h"
#include "duplicate/dubl_card_page.h"
#include "duplicate/dubl_card_page_new.h"
#include "duplicate/dubl_dialog.h"
#include "duplicate/dubl_flows.h"
#include "groups/group_dialog.h"
#include "groups/group_invite_dialog.h"
#include "groups/group_management_page.h"
#include "gui_helpers.h"
#include "main_page/main_page.h"
#include "main_page/select_mode_dialog.h"
#include "notepad/notepad.h"
#include "notepad/notepad_dialogs.h"
#include "notepad/notepad_flows.h"
#include "notepad/notepad_page.h"
#include "notepad/notepad_record_column_page.h"
#include "notepad/notepad_record_page.h"
#include "notepad/notepad_settings_page.h"
#include "passwords/password_change_page.h"
#include "passwords/password_change_select_page.h"
#include "reader_secrets.h"
#include "recording_shell.h"
#include "service/about_application_page.h"
#include "service/device_settings_page.h"
#include "service/settings_page.h"
#include "widgets/connect_message.h"
#include "widgets/message_dialog.h"
#include "widgets/password_dialog.h"
#include "widgets/progress_dialog.h"

// Every page and every dialog of the application, made as the application makes them, with a stand-in device. The
// pages open in a navigator of their own in a window of the size the application starts with.
class EveryScreenTest : public DeviceFixture {
protected:
    // A screen to build by name. Each call of make returns a new widget; the name is what a test
    // traces its failures by and looks its expectations up by.
    struct Made {
        std::string name;
        std::function<QWidget*()> make;
    };

    // The groups are set before the PIN is planted and the window is shown, so any form that reads
    // them finds both ready.
    EveryScreenTest() {
        m_groups = {{QStringLiteral("Свои"), true}, {QStringLiteral("Чужие"), false}};
        // The group form reads the list when it opens: the PIN is at hand, as after a start.
        plantCachedPin(m_reader, testPin, snA);
        // With no margins the navigator fills the whole window, so the window's size is the size
        // the pages get.
        auto* layout = new QVBoxLayout(&m_window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_stack);
        // A blank base page under every tested one: closing a tested page leaves the navigator a
        // page to show rather than an empty stack.
        m_stack->push(new QWidget);
        m_window.resize(480, 820);
        // Shown and active before any page opens, so the focus checks can read
        // m_window.focusWidget() at once.
        m_window.show();
        m_window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&m_window, deadlineMs));
    }

    // Opens the page in the navigator, with the work it starts on opening done.
    void open(QWidget* page) {
        m_stack->push(page);
        QCoreApplication::processEvents();
    }

    // Closes the top page, and deletes it at once: no event loop of a later page runs with it half gone.
    void closeTop() {
        m_stack->pop();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Built afresh for each page, from references to the fixture's own members, which must
    // therefore outlive every page and dialog made here.
    ScreenContext screen() {
        return ScreenContext{*m_stack, m_shell, m_context, m_settings, m_applSettings, &m_messenger};
    }

    // Both callbacks return 0 and touch neither the buffer nor the reader.
    static NotepadCopy noNotepad() {
        return {[](QByteArray&, ReaderConnection&) { return int64_t{0}; },
                [](const QByteArray&, ReaderConnection&) { return int64_t{0}; }};
    }

    // Default settings apart from the starting work mode, so the three main page variants differ
    // only in that mode.
    static ApplSettings startingIn(WorkMode mode) {
        ApplSettings settings;
        settings.defWorkMode = mode;
        return settings;
    }

    // One field of each column type (text, URL and secret), so each kind of field row gets drawn.
    static NotepadRecord recordOfEveryType() {
        return NotepadRecord{
            {{QStringLiteral("Название"), QStringLiteral("Почта"), NotepadColumnType::TypeText},
             {QStringLiteral("Адрес"), QStringLiteral("https://example.org"), NotepadColumnType::TypeURL},
             {QStringLiteral("Пароль"), QStringLiteral("секрет"), NotepadColumnType::TypeSecret}}};
    }

    // With withTable, the notepad holds one table, "Сайты", with a single record of every type;
    // without it, no tables, for the empty notepad page.
    std::unique_ptr<Notepad> notepad(bool withTable) {
        auto made = std::make_unique<Notepad>();
        // firstNotePolicyVersion is set as the card version on both variants.
        made->cardVer = firstNotePolicyVersion;
        if (withTable) made->tables.append(NotepadTable{QStringLiteral("Сайты"), {recordOfEveryType()}});
        return made;
    }

    // The pages, each new on each call; the navigator owns a page once it is pushed.
    std::vector<Made> pages() {
        // The plain pages. Callbacks that would act on the application are empty lambdas.
        std::vector<Made> made{
            {"start screen", [this] { return new MainForm(screen(), [](const ApplSettings&, const QString&) {}); }},
            {"settings", [this] { return new SettingsPage(screen(), [](const ApplSettings&) {}); }},
            {"passwords", [this] { return new PasswordChangeSelectPage(screen()); }},
            {"device", [this] { return new DeviceSettingsPage(screen(), 18); }},
            {"about", [this] { return new AboutApplicationPage(screen()); }},
            {"duplicate", [this] { return new DublCardPage(screen(), noNotepad()); }},
            {"backup", [this] { return new DublCardPageNew(screen(), noNotepad()); }},
            {"groups", [this] { return new GroupManagementPage(screen()); }},
            {"notepad without tables", [this] { return new NotepadPage(screen(), notepad(false)); }},
            {"notepad", [this] { return new NotepadPage(screen(), notepad(true)); }},
            {"notepad settings", [this] { return new NotepadSettingsPage(screen(), *m_notepad); }},
            {"record template", [this] { return new NotepadRecordColumnPage(screen(), recordOfEveryType()); }},
        };
        // One main page per work mode, named "main page DS", "TT" and "GR".
        for (const auto& [name, mode] : {std::pair{"main page DS", WorkMode::ModeDS},
                                         {"main page TT", WorkMode::ModeTT},
                                         {"main page GR", WorkMode::ModeGR}}) {
            // The binding is copied into a named capture, since a lambda cannot capture a
            // structured binding before C++20.
            made.push_back({name, [this, mode = mode] {
                                return new MainPage(screen(), startingIn(mode), true, QString(), [] {});
                            }});
        }
        // The record page, once creating and once editing, with the same record of every type.
        for (const auto& [name, mode] :
             {std::pair{"new record", NotepadRecordMode::ModeRecCreate}, {"record", NotepadRecordMode::ModeRecEdit}}) {
            made.push_back({name, [this, mode = mode] {
                                return new NotepadRecordPage(screen(), m_copyText, recordOfEveryType(), mode,
                                                             [](const std::optional<NotepadRecord>&) {});
                            }});
        }
        // Every int from 0 through unblockPasNote is cast to a mode, so this treats the enum's
        // values as running without gaps from 0 up to it. The index in the name, as in "password
        // change 1", is the key the focus test looks up.
        for (int mode = 0; mode <= static_cast<int>(PasChangeMode::unblockPasNote); ++mode) {
            made.push_back({"password change " + std::to_string(mode), [this, mode] {
                                return new PasswordChangePage(screen(), static_cast<PasChangeMode>(mode));
                            }});
        }
        return made;
    }

    // The dialogs, each new on each call, in front of the window.
    std::vector<Made> dialogs() {
        // Only the window pointer is captured by the plain dialogs, not this. Each dialog is
        // parented to the window and deleted by whoever made it.
        QWidget* parent = &m_window;
        std::vector<Made> made{
            {"message",
             [parent] {
                 return new MessageDialog(QStringLiteral("Предупреждение"), QStringLiteral("Удалить таблицу?"),
                                          QStringLiteral("ОК"), QStringLiteral("Отмена"), parent);
             }},
            {"one-button message",
             [parent] {
                 return new MessageDialog(QStringLiteral("Ошибка"), QStringLiteral("Устройство не найдено"),
                                          QStringLiteral("ОК"), QString(), parent);
             }},
            {"connection choice", [parent] { return new ConnectMessage(QStringLiteral("Подключите дубль."), parent); }},
            {"progress", [parent] { return new ProgressDialog(QStringLiteral("Операция выполняется..."), parent); }},
            {"mode of a file", [parent] { return new SelectModeDialog(parent); }},
            {"table name", [parent] { return new TableNameDialog(parent); }},
            {"new field", [parent] { return new FieldDialog(QStringLiteral("Поле 4"), parent); }},
        };
        // Each PasMode from 0 through ModePasNote. The check accepts any entry and the second
        // callback does nothing, so no prompt reaches a device.
        for (int mode = 0; mode <= static_cast<int>(PasMode::ModePasNote); ++mode) {
            made.push_back({"password prompt " + std::to_string(mode), [parent, mode] {
                                return new PasswordDialog(
                                    static_cast<PasMode>(mode),
                                    [](const SecretText&) { return PromptVerdict::KeepEntry; },
                                    [](PasMode, QWidget*) {}, parent);
                            }});
        }
        // Group dialogs take group index 0 and the name "Свои", the first entry of m_groups.
        for (int mode = 0; mode <= static_cast<int>(GroupChangeMode::changePasGroup); ++mode) {
            made.push_back({"group " + std::to_string(mode), [this, parent, mode] {
                                return new GroupDialog(m_context, static_cast<GroupChangeMode>(mode), 0,
                                                       QStringLiteral("Свои"), parent);
                            }});
        }
        // Invitation dialogs get the shared context and the copy helper, one per mode up to
        // acceptInvite.
        for (int mode = 0; mode <= static_cast<int>(GroupInviteMode::acceptInvite); ++mode) {
            made.push_back({"invitation " + std::to_string(mode), [this, parent, mode] {
                                return new GroupInviteDialog(m_context, m_copyText, static_cast<GroupInviteMode>(mode),
                                                             QStringLiteral("Свои"), parent);
                            }});
        }
        // Backup dialogs share m_dubl, one per mode up to acceptDubl.
        for (int mode = 0; mode <= static_cast<int>(DublMode::acceptDubl); ++mode) {
            made.push_back({"backup " + std::to_string(mode), [this, parent, mode] {
                                return new DublDialog(static_cast<DublMode>(mode), m_dubl, parent);
                            }});
        }
        return made;
    }

    QTemporaryDir m_dir;
    // Declared after m_dir because its initializer reads m_dir's path, and members are constructed
    // in declaration order.
    QSettings m_settings{m_dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat};
    ApplSettings m_applSettings;
    RecordingShell m_shell;
    CopyText m_copyText{&m_messenger};
    // The notepad settings page keeps a reference to this notepad, so it lives as long as the
    // fixture.
    std::unique_ptr<Notepad> m_notepad = notepad(true);
    // Refers to m_ui, m_messenger and m_groups. Its notepad callbacks do nothing.
    DublContext m_dubl{m_ui, m_ui, &m_messenger, m_groups, noNotepad(), [](const QString&) {}, {}, [](int) {}};
    // Last, so that the pages go before what they refer to.
    QWidget m_window;
    // A child of m_window, destroyed along with it, so it has no owner of its own here.
    PageStack* m_stack = new PageStack(&m_window);
};
