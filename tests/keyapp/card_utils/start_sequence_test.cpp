// SPDX-License-Identifier: GPL-3.0-or-later
#include "card_utils/start_sequence.h"

#include "device_fixture.h"
#include "recording_start_screen.h"

namespace {

// Title that every plain message box in the start sequence carries; the second constant is the
// warning shown when the card still has its default PUK.
const QString messageTitle = QStringLiteral("Сообщение");
const QString factoryPukText = QStringLiteral("Установлено значение PUK по умолчанию! Смените PUK!");

// The recording screen counts how often the main and PUK pages are opened and keeps the status
// text, so each test can check where the start sequence ended.
class StartSequenceTest : public DeviceFixture {
protected:
    RecordingStartScreen m_screen;
};

// With the fixture's default device and the PIN prompt answered with testPin, the sequence reaches
// the main page once and leaves the status empty; it also closes the progress it opened.
TEST_F(StartSequenceTest, UsbStartAsksForThePinAndOpensTheMainPage) {
    m_ui.expectPasswordPrompt(PasMode::ModePIN, {testPin});
    startAppl(m_context, m_screen);
    EXPECT_EQ(m_screen.mainPages, 1);
    EXPECT_TRUE(m_screen.status.isEmpty());
    EXPECT_FALSE(m_ui.progressOpen());
    // The first progress shown is the connecting one; the first recorded pause is 200 ms, taken
    // before any other pause.
    EXPECT_EQ(m_ui.shownOfKind(QStringLiteral("progress")).first().text, QStringLiteral("Подключение..."));
    EXPECT_EQ(m_pauses.front(), 200);
}

// The factory PUK warning comes before the PIN prompt and offers Cancel and Change PUK; taking its
// default answer opens the PUK page once and still ends on the main page.
TEST_F(StartSequenceTest, UsbStartWarnsAboutTheFactoryPuk) {
    auto card = cardWith(snA);
    card.factoryPuk = true;
    m_device.attach({card});
    m_ui.expectMessage(messageTitle, factoryPukText).expectPasswordPrompt(PasMode::ModePIN, {testPin});
    startAppl(m_context, m_screen);
    EXPECT_EQ(m_screen.pukPages, 1);
    EXPECT_EQ(m_screen.mainPages, 1);
    EXPECT_EQ(m_ui.shownOfKind(QStringLiteral("message")).first().buttons,
              (QStringList{QStringLiteral("Отмена"), QStringLiteral("Сменить PUK")}));
}

// With two devices attached, the "connect exactly one device" message repeats until it is
// cancelled; the second answer here is the cancel, so Connect is never sent and no status is set.
TEST_F(StartSequenceTest, UsbStartWithTwoDevicesStopsOnCancel) {
    m_device.attach({cardWith(snA), cardWith(snB)});
    m_ui.expectMessage(messageTitle, QStringLiteral("Подключите ровно одно устройство ВИРЕЛ и нажмите ОК"))
        .expectMessage(messageTitle, QStringLiteral("Подключите ровно одно устройство ВИРЕЛ и нажмите ОК"),
                       Interaction::answerCancel);
    startAppl(m_context, m_screen);
    EXPECT_FALSE(m_ui.progressOpen());
    EXPECT_TRUE(m_screen.status.isEmpty());
    EXPECT_EQ(m_device.count("Connect"), 0);
}

// failConnects(123, 1) makes a single connect fail with 123; that alone ends the start with the
// reconnect-and-press-Start status and no main page.
TEST_F(StartSequenceTest, FailedUsbConnectSetsTheStatusText) {
    m_device.failConnects(123, 1);
    startAppl(m_context, m_screen);
    EXPECT_EQ(m_screen.status, QStringLiteral("Не удалось подключиться к ВИРЕЛ. \r\nПереподключите устройство ВИРЕЛ и "
                                              "нажмите кнопку 'Старт'"));
    EXPECT_EQ(m_screen.mainPages, 0);
    EXPECT_FALSE(m_ui.progressOpen());
}

// An empty answer list is a cancelled PIN prompt, so the main page is never opened.
TEST_F(StartSequenceTest, CancelledPromptLeavesTheStartScreen) {
    m_ui.expectPasswordPrompt(PasMode::ModePIN, {});
    startAppl(m_context, m_screen);
    EXPECT_EQ(m_screen.mainPages, 0);
}

// Table of device versions: version 4 gets exactly one RepareTracBuf call and version 5 gets none,
// while both still reach the main page.
TEST_F(StartSequenceTest, NfcStartRepairsOnlyOldDevices) {
    const struct {
        int version;
        int repairs;
    } cases[] = {{4, 1}, {5, 0}};
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.version);
        auto card = cardWith(snA);
        card.version = entry.version;
        m_device.attach({card});
        // Calls and the reader's remembered card are reset for each case, so the count is per
        // version; each case also gets a fresh screen so page counts do not add up.
        m_device.clearCalls();
        m_reader.forget();
        m_reader.isNFC = true;
        m_device.queuePolls({0, 0});
        // false leaves the NFC prompt unanswered by cancel, so the flow goes on to the PIN prompt.
        m_ui.expectNfcPrompt(false).expectPasswordPrompt(PasMode::ModePIN, {testPin});
        RecordingStartScreen screen;
        startApplNFC(m_context, screen);
        EXPECT_EQ(m_device.count("RepareTracBuf"), entry.repairs);
        EXPECT_EQ(screen.mainPages, 1);
    }
}

// A cancelled NFC prompt sets a status that ends with "try again" instead of the USB text's
// press-Start ending.
TEST_F(StartSequenceTest, CancelledNfcStartSetsTheStatusText) {
    m_reader.isNFC = true;
    m_ui.expectNfcPrompt(true);
    startApplNFC(m_context, m_screen);
    EXPECT_EQ(m_screen.status, QStringLiteral("Не удалось подключиться к ВИРЕЛ. \r\nПереподключите устройство ВИРЕЛ и "
                                              "попробуйте еще раз."));
}

}  // namespace
