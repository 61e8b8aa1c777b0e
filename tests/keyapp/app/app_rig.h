// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtest/gtest.h>

#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "app/my_app.h"
#include "app/page_stack.h"
#include "card_secrets.h"
#include "gui_helpers.h"
#include "hostkit/plugin_host.h"
#include "main_page/main_page.h"
#include "pcsc_rig.h"
#include "scripted_interaction.h"
#include "test_secrets.h"

// The program's private rig, the real device plug-in loaded through the host, and scripted dialogs.
class AppRigTest : public testsupport::PcscRigTest {
protected:
    void SetUp() override {
        testsupport::exportAdminCode();
        PcscRigTest::SetUp();
        m_host = std::make_unique<hostkit::PluginHost>();
        ASSERT_FALSE(m_host->loadPlugin(CARDBRIDGE_PATH, "ReaderConnectionPlugin").has_value());
    }

    ScriptedInteraction m_ui;
    std::unique_ptr<hostkit::PluginHost> m_host;
};

// The same with the whole shell: the start over USB and the main page's menu, as a user reaches them.
class ShellRigTest : public AppRigTest {
protected:
    // Rig devices keep the PUK they were issued with, so the start warns about it.
    void expectFactoryPukWarning() {
        m_ui.expectMessage(QStringLiteral("Сообщение"),
                           QStringLiteral("Установлено значение PUK по умолчанию! Смените PUK!"),
                           Interaction::answerCancel);
    }

    // "Старт с USB" on the shown window, through the PUK warning and the PIN, to the main page.
    MainPage* startOverUsb(MyApp& app) {
        app.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&app, deadlineMs)) << "a user presses Start on a drawn window";
        expectFactoryPukWarning();
        m_ui.expectPasswordPrompt(PasMode::ModePIN, {testPin});
        auto* start = app.findChild<QPushButton*>(QStringLiteral("startUsbButton"));
        if (!start) {
            ADD_FAILURE() << "no start button";
            return nullptr;
        }
        QTest::mouseClick(start, Qt::LeftButton);
        MainPage* page = nullptr;
        EXPECT_TRUE(waitUntil([&] { return (page = qobject_cast<MainPage*>(app.navigator().top())) != nullptr; }));
        return page;
    }

    // The entry of the main page's menu with that text, as the user picks it.
    static void pickMenuEntry(MainPage& page, const QString& text) {
        for (QAction* action : page.findChild<QMenu*>()->actions()) {
            if (action->text() == text) action->trigger();
        }
    }
};
