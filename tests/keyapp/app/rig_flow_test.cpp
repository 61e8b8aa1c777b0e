// SPDX-License-Identifier: GPL-3.0-or-later
// The connection and PIN flows against the real device plug-in, over PC/SC to virtual devices on a private rig.
// pcsc-lite keeps the first daemon socket it used for the whole process, so run each test on its own (CTest does).

#include <gtest/gtest.h>

#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <vector>

#include "app/main_form.h"
#include "app/my_app.h"
#include "app/page_stack.h"
#include "app_rig.h"
#include "base/card_context.h"
#include "base/result_codes.h"
#include "card_secrets.h"
#include "card_utils/connection_flow.h"
#include "card_utils/start_sequence.h"
#include "groups/group_management_page.h"
#include "gui_helpers.h"
#include "hostkit/plugin_host.h"
#include "main_page/main_page.h"
#include "main_page_probe.h"
#include "notepad/notepad_page.h"
#include "pcsc_rig.h"
#include "qt_printers.h"
#include "reader_connection/reader_connection.h"
#include "reader_secrets.h"
#include "recording_start_screen.h"
#include "scripted_interaction.h"
#include "test_secrets.h"

namespace {

const QString errorTitle = QStringLiteral("Ошибка");
const QString firstSerial = QStringLiteral("56524C00000001");
const QString secondSerial = QStringLiteral("56524C00000002");

class RigFlowTest : public ShellRigTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ShellRigTest::SetUp());
        m_reader = std::make_unique<ReaderConnection>(m_host->messenger(), [](int) {});
        m_context = std::make_unique<CardContext>(CardContext{m_ui, m_ui, *m_reader, m_groups, [](int) {}});
    }

    void TearDown() override {
        m_ui.expectAllShown();
        m_context.reset();
        m_reader.reset();
        m_host.reset();
    }

    QList<GroupRecord> m_groups;
    std::unique_ptr<ReaderConnection> m_reader;
    std::unique_ptr<CardContext> m_context;
    RecordingStartScreen m_screen;
};

TEST_F(RigFlowTest, UsbStartShowsTheTriesLeftThenReachesTheMainPage) {
    expectFactoryPukWarning();
    m_ui.expectPasswordPrompt(PasMode::ModePIN, {QStringLiteral("0000"), testPin})
        .expectMessage(errorTitle, QStringLiteral("Ошибка: Неверный пароль. Осталось попыток:  2"));
    startAppl(*m_context, m_screen);
    EXPECT_EQ(m_screen.mainPages, 1);
    EXPECT_EQ(m_screen.pukPages, 0);
    EXPECT_EQ(m_ui.verdicts(), (QList<PromptVerdict>{PromptVerdict::KeepEntry, PromptVerdict::Close}));
    EXPECT_EQ(m_ui.triesShown(), (QList<int>{3, 2}));
    EXPECT_EQ(m_reader->current_card_sn, firstSerial);
    EXPECT_TRUE(m_reader->isPinCached());

    // The PIN is presented since the connect: the gate asks nothing more.
    EXPECT_TRUE(checkAndReconnectReader(*m_context));
}

TEST_F(RigFlowTest, BlockedPinIsShownAsBlocked) {
    expectFactoryPukWarning();
    m_ui.expectPasswordPrompt(PasMode::ModePIN,
                              {QStringLiteral("0000"), QStringLiteral("0000"), QStringLiteral("0000")})
        .expectMessage(errorTitle, QStringLiteral("Ошибка: Неверный пароль. Осталось попыток:  2"))
        .expectMessage(errorTitle, QStringLiteral("Ошибка: Неверный пароль. Осталось попыток:  1"))
        .expectMessage(errorTitle, QStringLiteral("Ошибка: Неверный пароль. Осталось попыток:  0"));
    startAppl(*m_context, m_screen);
    EXPECT_EQ(m_screen.mainPages, 0);
    EXPECT_EQ(m_ui.triesShown(), (QList<int>{3, 2, 1, 0})) << "the prompt is left blocked";

    // Opened again, the prompt learns from the device that the PIN is blocked.
    m_ui.expectPasswordPrompt(PasMode::ModePIN, {});
    EXPECT_FALSE(showPinValidate(*m_context));
    EXPECT_EQ(m_ui.triesShown().last(), 0);
    EXPECT_EQ(m_reader->readerVerifyPin(SecretText(testPin)), ResultCode::secretBlocked)
        << "the device refuses even the right PIN";
}

TEST_F(RigFlowTest, StartScreenReachesTheMainPageOverUsb) {
    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    settings.setValue(QStringLiteral("defWorkMode"), QStringLiteral("WorkMode.ModeGR"));
    MyApp app(m_host->messenger(), std::move(m_reader), settings, &m_ui, &m_ui);
    MainPage* page = startOverUsb(app);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->tabs()->count(), 3);
    EXPECT_EQ(page->tabs()->currentIndex(), 2);
    EXPECT_FALSE(app.readerConnection().isNFC);
    EXPECT_TRUE(app.readerConnection().isPinCached());
}

// The main page's "Блокнот" reads the device's notepad and opens it; a saved notepad is there when it opens again.
TEST_F(RigFlowTest, TheMainPagesNotepadEntryOpensTheDevicesNotepad) {
    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    MyApp app(m_host->messenger(), std::move(m_reader), settings, &m_ui, &m_ui);
    MainPage* mainPage = startOverUsb(app);
    ASSERT_NE(mainPage, nullptr);
    const auto openNotepad = [&]() -> NotepadPage* {
        pickMenuEntry(*mainPage, QStringLiteral("Блокнот"));
        return qobject_cast<NotepadPage*>(app.navigator().top());
    };
    NotepadPage* notepad = openNotepad();
    ASSERT_NE(notepad, nullptr);
    EXPECT_TRUE(notepad->notepad().isEmpty());
    notepad->notepad().tables = {NotepadTable{QStringLiteral("Почта"), {}}};
    notepad->notepad().modified = true;
    m_ui.expectMessage(QStringLiteral("Предупреждение"), QStringLiteral("Сохранить на носитель внесённые изменения?"))
        .expectMessage(QStringLiteral("Сообщение"), QStringLiteral("Блокнот сохранён на носителе"));
    const QPointer<NotepadPage> leaving(notepad);
    notepad->leave();
    ASSERT_TRUE(waitUntil([&] { return leaving.isNull(); })) << "saved, so the page closed";

    notepad = openNotepad();
    ASSERT_NE(notepad, nullptr);
    EXPECT_EQ(notepad->notepad().tables, (QList<NotepadTable>{NotepadTable{QStringLiteral("Почта"), {}}}));
}

// The card of the token whose PIN is cached leaves its reader: the PIN is wiped at once, with no operation run, the
// application locks to the start screen, and the next start asks for the PIN again. Another token coming and going
// leaves it alone.
TEST_F(RigFlowTest, TakingOutTheTokenWipesItsCachedPinAtOnce) {
    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    MyApp app(m_host->messenger(), std::move(m_reader), settings, &m_ui, &m_ui);
    MainPage* mainPage = startOverUsb(app);
    ASSERT_NE(mainPage, nullptr);
    ReaderConnection& reader = app.readerConnection();
    ASSERT_TRUE(reader.isPinCached());
    QList<GroupRecord> groups;
    CardContext context{m_ui, m_ui, reader, groups, [](int) {}};

    rig().insert(2);
    rig().remove(2);
    EXPECT_TRUE(checkAndReconnectReader(context)) << "the cached PIN is presented, no prompt opens";
    reader.readerDisconnect();
    EXPECT_FALSE(cachedPin(reader).isEmpty());

    const QPointer<MainPage> locked(mainPage);
    rig().remove(1);
    ASSERT_TRUE(waitUntil([&] { return cachedPin(reader).isEmpty(); }));
    EXPECT_FALSE(reader.isPinCached());
    ASSERT_TRUE(waitUntil([&] { return locked.isNull(); }));
    EXPECT_NE(qobject_cast<MainForm*>(app.navigator().top()), nullptr);

    rig().insert(1);
    ASSERT_NE(startOverUsb(app), nullptr);
    EXPECT_TRUE(reader.isPinCached());
}

// The token leaves while the notepad has unsaved changes: the PIN is wiped but the notepad stays open with its
// changes, and saving them asks for the PIN again.
TEST_F(RigFlowTest, ALockKeepsAnUnsavedNotepadOpen) {
    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    MyApp app(m_host->messenger(), std::move(m_reader), settings, &m_ui, &m_ui);
    MainPage* mainPage = startOverUsb(app);
    ASSERT_NE(mainPage, nullptr);
    pickMenuEntry(*mainPage, QStringLiteral("Блокнот"));
    auto* notepad = qobject_cast<NotepadPage*>(app.navigator().top());
    ASSERT_NE(notepad, nullptr);
    notepad->notepad().tables = {NotepadTable{QStringLiteral("Почта"), {}}};
    notepad->notepad().modified = true;
    ASSERT_TRUE(app.pendingWork().wouldBeLost());

    rig().remove(1);
    ASSERT_TRUE(waitUntil([&] { return cachedPin(app.readerConnection()).isEmpty(); }));
    EXPECT_EQ(app.navigator().top(), notepad);
    EXPECT_TRUE(notepad->notepad().modified);

    rig().insert(1);
    m_ui.expectPasswordPrompt(PasMode::ModePIN, {testPin})
        .expectMessage(QStringLiteral("Сообщение"), QStringLiteral("Блокнот сохранён на носителе"));
    notepad->saveButton()->click();
    EXPECT_FALSE(notepad->notepad().modified);
    EXPECT_FALSE(app.pendingWork().wouldBeLost());
}

class TwoDeviceRigFlowTest : public RigFlowTest {
protected:
    testsupport::RigOptions rigOptions() const override { return {2, 2, {}}; }

    // Makes the group on the token with that serial number, through a client of its own.
    void createGroupOn(const QString& serialNumber, const QString& group) {
        ReaderConnection reader(m_host->messenger(), [](int) {});
        reader.keepToDevice(serialNumber);
        ASSERT_EQ(reader.readerConnect(m_ui), 0);
        ASSERT_EQ(reader.readerVerifyPin(SecretText(testPin)), 0);
        ASSERT_EQ(reader.readerCreateGroup(group, SecretText(QStringLiteral("фраза"))), 0)
            << reader.readerGetError().toStdString();
        reader.readerDisconnect();
    }
};

TEST_F(TwoDeviceRigFlowTest, PinOfOneDeviceIsNotSentToAnother) {
    m_ui.expectMessage(QStringLiteral("Сообщение"),
                       QStringLiteral("Подключите ровно одно устройство ВИРЕЛ и нажмите ОК"),
                       Interaction::answerCancel);
    startAppl(*m_context, m_screen);
    EXPECT_EQ(m_screen.mainPages, 0);

    rig().remove(2);
    m_ui.expectPasswordPrompt(PasMode::ModePIN, {testPin});
    ASSERT_TRUE(checkAndReconnectReader(*m_context));
    EXPECT_EQ(m_reader->last_cached_card_sn, firstSerial);

    rig().insert(2);
    rig().remove(1);
    // Device 2 answers now: the cached PIN belongs to device 1, so the prompt opens instead.
    m_ui.expectPasswordPrompt(PasMode::ModePIN, {});
    EXPECT_FALSE(checkAndReconnectReader(*m_context));
    EXPECT_EQ(m_reader->current_card_sn, secondSerial);
    EXPECT_FALSE(m_reader->isPinCached());
}

// Token A is taken out and B put in its place while the main page stays (the lock that A's leaving brings keeps
// the pages while work is pending): the GR tab drops its choice of A's group and offers B's groups.
TEST_F(TwoDeviceRigFlowTest, TheGrTabOffersTheGroupsOfTheTokenPutInPlaceOfTheFirst) {
    createGroupOn(firstSerial, QStringLiteral("группа A"));
    createGroupOn(secondSerial, QStringLiteral("группа B"));
    rig().remove(2);
    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    settings.setValue(QStringLiteral("defWorkMode"), QStringLiteral("WorkMode.ModeGR"));
    MyApp app(m_host->messenger(), std::move(m_reader), settings, &m_ui, &m_ui);
    MainPage* page = startOverUsb(app);
    ASSERT_NE(page, nullptr);
    EncryptionForm& gr = modeForm(*page, WorkMode::ModeGR)->form();
    ASSERT_TRUE(waitUntil([&] { return !gr.groups().isEmpty(); })) << "the GR tab reads the groups when first shown";
    EXPECT_EQ(openGroupMenu(*page, QStringLiteral("группа A")), QStringList{"группа A"});
    EXPECT_EQ(gr.selectedGroup(), QStringLiteral("группа A"));

    const PendingWork::Hold pending(&app.pendingWork(), [] { return true; });
    rig().remove(1);
    rig().insert(2);
    m_ui.expectPasswordPrompt(PasMode::ModePIN, {testPin});
    EXPECT_EQ(openGroupMenu(*page), QStringList{"группа B"});
    EXPECT_EQ(gr.selectedGroup(), QString());
    EXPECT_EQ(app.readerConnection().current_card_sn, secondSerial);
}

}  // namespace
