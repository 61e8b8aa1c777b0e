// SPDX-License-Identifier: GPL-3.0-or-later
// The shell when the token in use changes, with a stand-in device: A is taken out, B attached in its place. What
// the screens show or chose of A (its groups, the GR choice) goes; they read B's instead.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>
#include <optional>

#include "app/my_app.h"
#include "app/page_stack.h"
#include "card_secrets.h"
#include "card_utils/connection_flow.h"
#include "device_fixture.h"
#include "groups/group_dialog.h"
#include "groups/group_management_page.h"
#include "gui_helpers.h"
#include "main_page_probe.h"
#include "qt_printers.h"
#include "reader_secrets.h"
#include "scripted_interaction.h"
#include "widgets/app_bar.h"
#include "widgets/entry_field.h"

namespace {

const QString noGroups = QStringLiteral("Групп нет: их создают в меню «Группы»");

FakeDevicePlugin::Card tokenA() {
    FakeDevicePlugin::Card card = cardWith(snA);
    card.groups = {"\x01Свои", "\x02Чужие"};
    return card;
}

FakeDevicePlugin::Card tokenB() {
    FakeDevicePlugin::Card card = cardWith(snB);
    card.groups = {"\x01Отдел"};
    return card;
}

// The shell with token A attached.
class TokenSwitchTest : public ::testing::Test {
protected:
    ~TokenSwitchTest() override { m_ui.expectAllShown(); }

    // A new shell on its main page, with A's PIN cached, on the GR tab; returns once that has read A's groups.
    MainPage* openMainPage() {
        m_app.reset();
        m_device.attach({tokenA()});
        auto reader = std::make_unique<ReaderConnection>(&m_messenger, [](int) {});
        plantCachedPin(*reader, testPin, snA);
        m_app = std::make_unique<MyApp>(&m_messenger, std::move(reader), m_settings, &m_ui, &m_ui);
        m_app->show();
        ApplSettings settings;
        settings.defWorkMode = WorkMode::ModeGR;
        const QPointer<QWidget> start = m_app->navigator().top();
        m_app->openMainPage(settings, {});
        EXPECT_TRUE(waitUntil([&] { return start.isNull(); }));
        auto* page = qobject_cast<MainPage*>(m_app->navigator().top());
        if (!page) {
            ADD_FAILURE() << "no main page";
            return nullptr;
        }
        EXPECT_TRUE(waitUntil([&] { return !form(*page, WorkMode::ModeGR).groups().isEmpty(); }));
        return page;
    }

    static EncryptionForm& form(MainPage& page, WorkMode mode) { return modeForm(page, mode)->form(); }

    // A decryption on the DS tab: the first operation after the switch, which asks for the new token's PIN.
    void decryptOnTheDsTab(MainPage& page) {
        m_device.overrideReply("DecryptMes", hostkit::EncodableValue(std::string("открытый текст")));
        EncryptionForm& ds = form(page, WorkMode::ModeDS);
        ds.encryptedEdited(QStringLiteral("0A1B2C"), std::nullopt);
        ds.EncryptButPress();
        EXPECT_EQ(ds.plainText(), QStringLiteral("открытый текст"));
    }

    QTemporaryDir m_dir;
    QSettings m_settings{m_dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat};
    hostkit::HostMessenger m_messenger;
    FakeDevicePlugin m_device{&m_messenger};
    ScriptedInteraction m_ui;
    std::unique_ptr<MyApp> m_app;
};

TEST_F(TokenSwitchTest, TheGrTabDropsItsChoiceAndOffersTheGroupsOfTheTokenInUse) {
    MainPage* page = openMainPage();
    ASSERT_NE(page, nullptr);
    EncryptionForm& gr = form(*page, WorkMode::ModeGR);
    EXPECT_EQ(openGroupMenu(*page, QStringLiteral("Свои")), (QStringList{"Свои", "Чужие"}));
    EXPECT_EQ(gr.selectedGroup(), QStringLiteral("Свои"));

    m_device.attach({tokenB()});
    m_ui.expectPasswordPrompt(PasMode::ModePIN, {testPin});
    decryptOnTheDsTab(*page);
    EXPECT_EQ(gr.selectedGroup(), QString()) << "Свои was a group of A";
    EXPECT_EQ(openGroupMenu(*page, QStringLiteral("Отдел")), QStringList{"Отдел"}) << "B holds a group";
    EXPECT_EQ(gr.selectedGroup(), QStringLiteral("Отдел"));

    // Back to A, and nothing done since: opening the menu is what finds the other token, and its PIN is asked.
    m_device.attach({tokenA()});
    m_ui.expectPasswordPrompt(PasMode::ModePIN, {testPin});
    EXPECT_EQ(openGroupMenu(*page), (QStringList{"Свои", "Чужие"}));
    EXPECT_EQ(gr.selectedGroup(), QString()) << "Отдел was a group of B";

    // A token without groups says so.
    m_device.attach({cardWith(QStringLiteral("0011223344CC03"))});
    m_ui.expectPasswordPrompt(PasMode::ModePIN, {testPin});
    EXPECT_EQ(openGroupMenu(*page), QStringList{noGroups});

    // B's PIN prompt cancelled: its list is unknown, and no menu opens to claim there are no groups.
    m_device.attach({tokenB()});
    m_ui.expectPasswordPrompt(PasMode::ModePIN, {})
        .expectMessage(QStringLiteral("Ошибка"),
                       QStringLiteral("Не удалось соединиться с устройством ВИРЕЛ и считать "
                                      "список групп. \r\nПопробуйте перезапустить приложение."));
    EXPECT_EQ(openGroupMenu(*page), QStringList{});
}

// A GR operation whose connect finds another token in place of the one its group was chosen from stops there,
// naming the token, and sends nothing to it: a group of the same name there need not be the same group.
TEST_F(TokenSwitchTest, AGrOperationStopsWhenItsTokenWasReplaced) {
    const auto replacedMessage = [](const char* serial) {
        return QStringLiteral("Ошибка: подключено другое устройство ВИРЕЛ (серийный номер %1). Выберите группу заново")
            .arg(QLatin1String(serial));
    };
    MainPage* page = openMainPage();
    ASSERT_NE(page, nullptr);
    EncryptionForm& gr = form(*page, WorkMode::ModeGR);
    openGroupMenu(*page, QStringLiteral("Свои"));
    gr.plainEdited(QStringLiteral("Всем"));
    m_device.overrideReply("EncryptMes", hostkit::EncodableValue(std::string("ABCD")));

    m_device.attach({tokenB()});
    m_ui.expectPasswordPrompt(PasMode::ModePIN, {testPin})
        .expectMessage(QStringLiteral("Ошибка"), replacedMessage("0011223344BB02"));
    gr.EncryptButPress();
    m_ui.expectAllShown();
    EXPECT_EQ(m_device.count("EncryptMes"), 0);
    EXPECT_EQ(m_device.methods().back(), "Disconnect");

    openGroupMenu(*page, QStringLiteral("Отдел"));
    gr.EncryptButPress();
    EXPECT_EQ(gr.encryptedText(), QStringLiteral("ABCD")) << "with a group of B chosen it goes on";

    // A file, and back to A.
    const QString file = m_dir.filePath(QStringLiteral("letter.txt.vnx"));
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(QByteArray(64, 'x'));
    }
    gr.takeFile(file, EncOperation::OpDecrypt);
    m_device.attach({tokenA()});
    m_ui.expectPasswordPrompt(PasMode::ModePIN, {testPin})
        .expectMessage(QStringLiteral("Ошибка"), replacedMessage("0011223344AA01"));
    gr.EncryptButPress();
    m_ui.expectAllShown();
    EXPECT_EQ(m_device.count("DecryptFile"), 0);
    EXPECT_EQ(m_device.methods().back(), "Disconnect");
}

QStringList lines(const GroupManagementPage& page) {
    QStringList names;
    for (int row = 0; row < page.groupListView()->count(); ++row) names << page.groupListView()->item(row)->text();
    return names;
}

// "Создать группу" on the groups page opened with A's groups, after the token in the reader changed (or A's PIN was
// dropped, as when A left its reader and came back): the page shows the list of the token the group went to.
TEST_F(TokenSwitchTest, TheGroupsPageShowsTheListOfTheTokenItsOperationReached) {
    const struct {
        const char* name;
        std::optional<FakeDevicePlugin::Card> replacement;  // nothing: A stays, its cached PIN dropped
        QStringList pinEntries;                             // none: the prompt is cancelled
        QStringList shown;
    } cases[] = {
        {"another token, its PIN entered", tokenB(), {testPin}, {"Отдел", "новая"}},
        {"another token, its PIN prompt cancelled", tokenB(), {}, {}},
        {"the same token, its PIN asked again", std::nullopt, {testPin}, {"Свои", "Чужие", "новая"}},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        MainPage* mainPage = openMainPage();
        ASSERT_NE(mainPage, nullptr);
        for (QAction* action : mainPage->findChild<QMenu*>()->actions()) {
            if (action->text() == QStringLiteral("Группы")) action->trigger();
        }
        auto* page = qobject_cast<GroupManagementPage*>(m_app->navigator().top());
        ASSERT_NE(page, nullptr);
        ASSERT_EQ(lines(*page), (QStringList{"Свои", "Чужие"}));

        if (entry.replacement) {
            m_device.attach({*entry.replacement});
        } else {
            m_app->readerConnection().dropCachedSecrets();
            m_device.attach({tokenA()});
        }
        m_ui.expectPasswordPrompt(PasMode::ModePIN, entry.pinEntries);
        QTimer::singleShot(0, [] {
            auto* dialog = qobject_cast<GroupDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            dialog->nameField()->edit()->setText(QStringLiteral("новая"));
            dialog->passPhraseField()->edit()->setText(QStringLiteral("фраза"));
            dialog->okButton()->click();
        });
        for (QPushButton* tile : page->tiles()) {
            if (tile->text() == QStringLiteral("Создать\nгруппу")) tile->click();
        }
        m_ui.expectAllShown();
        EXPECT_EQ(lines(*page), entry.shown);
    }
}

// The menu reads the list each time it opens: an answer of the wrong kind is shown, and no menu opens on a list that
// is not the token's.
TEST_F(TokenSwitchTest, AnUnreadableGroupListIsShownAndNoMenuOpens) {
    MainPage* page = openMainPage();
    ASSERT_NE(page, nullptr);
    m_device.attach({tokenB()});
    m_device.overrideReply("GetGroupList", hostkit::EncodableValue(int32_t{5}));
    m_ui.expectPasswordPrompt(PasMode::ModePIN, {testPin})
        .expectMessage(QStringLiteral("Ошибка"), QStringLiteral("Exception: Неверный тип ответа функции GetGroupList"));
    EXPECT_EQ(openGroupMenu(*page), QStringList{});
    EXPECT_EQ(m_device.methods().back(), "Disconnect") << "the device is let go";
}

// The title's tooltip and the device settings page name the token in use, and follow it when another one takes its
// place, whichever page the operation that found it ran on.
TEST_F(TokenSwitchTest, TheTitleAndTheDeviceSettingsPageNameTheTokenInUse) {
    MainPage* page = openMainPage();
    ASSERT_NE(page, nullptr);
    AppBar* bar = page->findChild<AppBar*>();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->titleToolTip(), QStringLiteral("Устройство ВИРЕЛ: 0011223344AA01"));
    for (QAction* action : page->findChild<QMenu*>()->actions()) {
        if (action->text() == QStringLiteral("Сервис")) action->trigger();
    }
    QWidget* settings = m_app->navigator().top();
    ASSERT_EQ(settings->objectName(), QStringLiteral("deviceSettingsPage"));
    auto* serial = settings->findChild<QLabel*>(QStringLiteral("deviceSerialNumber"));
    ASSERT_NE(serial, nullptr);
    EXPECT_EQ(serial->text(), QStringLiteral("Серийный номер: 0011223344AA01"));
    EXPECT_TRUE(serial->isVisibleTo(settings));

    m_device.attach({tokenB()});
    m_ui.expectPasswordPrompt(PasMode::ModePIN, {testPin});
    QList<GroupRecord> groups;
    CardContext operation{m_ui, m_ui, m_app->readerConnection(), groups, [](int) {}};
    EXPECT_TRUE(checkAndReconnectReader(operation));
    EXPECT_EQ(serial->text(), QStringLiteral("Серийный номер: 0011223344BB02"));
    EXPECT_EQ(bar->titleToolTip(), QStringLiteral("Устройство ВИРЕЛ: 0011223344BB02"));
}

}  // namespace
