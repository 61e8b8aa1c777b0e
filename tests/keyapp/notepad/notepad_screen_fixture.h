// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include "base/card_context.h"
#include "copy_text/copy_text.h"
#include "gui_helpers.h"
#include "hostkit/host_messenger.h"
#include "reader_connection/reader_connection.h"
#include "recording_copy_text.h"
#include "recording_shell.h"
#include "scripted_interaction.h"
#include "widgets/screen_context.h"
#include "widgets/theme.h"

// Scripted dialogs that also record the addresses handed to the platform.
class NotepadScreenInteraction : public ScriptedInteraction {
public:
    void openUrl(const QString& url) override { openedUrls << url; }
    // Every picker is cancelled.
    std::optional<QString> chooseOpenFile(const QString& title) override {
        pickerTitles << title;
        return std::nullopt;
    }
    QStringList openedUrls;
    QStringList pickerTitles;
};

// The notepad's pages offscreen with a recording shell, scripted dialogs and a settings file of their own.
class NotepadScreenTest : public ::testing::Test {
protected:
    ~NotepadScreenTest() override {
        qDeleteAll(m_shell.pushed);
        Theme::apply(*qApp, false);
    }

    ScreenContext screen() { return ScreenContext{m_shell, m_shell, m_card, m_settings, m_applSettings, &m_messenger}; }

    // Shown in a window of its own that has the keyboard, so that its shortcuts act.
    static ::testing::AssertionResult showActive(QWidget& page) {
        page.show();
        page.activateWindow();
        if (QTest::qWaitForWindowActive(&page, deadlineMs)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the page's window never became active";
    }

    // The page the shell was last asked to show, as its class.
    template <typename Page>
    Page* pushedPage() {
        if (m_shell.pushed.isEmpty()) return nullptr;
        return qobject_cast<Page*>(m_shell.pushed.last());
    }

    QTemporaryDir m_dir;
    QSettings m_settings{m_dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat};
    ApplSettings m_applSettings;
    hostkit::HostMessenger m_messenger;
    ReaderConnection m_reader{&m_messenger, [](int) {}};
    NotepadScreenInteraction m_ui;
    QList<GroupRecord> m_groups;
    CardContext m_card{m_ui, m_ui, m_reader, m_groups, [](int) {}};
    RecordingShell m_shell;
    QStringList m_copied;
    QList<std::chrono::seconds> m_secretDelays;
    CopyText m_copyText{std::make_unique<RecordingCopyText>(m_copied, &m_secretDelays)};
};
