// SPDX-License-Identifier: GPL-3.0-or-later
#include "card_utils/connection_flow.h"

#include <functional>

#include "base/device_changes.h"
#include "card_utils/group_list.h"
#include "device_fixture.h"
#include "reader_secrets.h"

namespace {

// Messages are expected by their exact text; wrongPinText ends with the count of two tries left.
const QString errorTitle = QStringLiteral("Ошибка");
const QString retryText =
    QStringLiteral("Не удалось соединиться с устройством Вирел. \r\nПодключите устройство ВИРЕЛ и нажмите кнопку 'ОК'");
const QString wrongPinText = QStringLiteral("Ошибка: Неверный пароль. Осталось попыток:  2");

class ConnectionFlowTest : public DeviceFixture {
protected:
    // Connects device A and verifies its PIN through the prompt.
    void startWithPin() {
        // The prompt is expected in PIN mode and receives testPin as its one entry.
        m_ui.expectPasswordPrompt(PasMode::ModePIN, {testPin});
        ASSERT_TRUE(checkAndReconnectReader(m_context));
        // Clearing the calls lets each test count only the device calls it causes itself.
        m_device.clearCalls();
    }
};

TEST_F(ConnectionFlowTest, VerifiedLiveConnectionNeedsNoDialogAndNoCachedPin) {
    startWithPin();
    // With the PIN already verified and the connection live, the flow checks the reader and sends
    // an empty VerifyPIN, which succeeds, so the cached PIN is never sent.
    EXPECT_TRUE(checkAndReconnectReader(m_context));
    EXPECT_EQ(m_device.methods(), (std::vector<std::string>{"CheckReader", "VerifyPIN"}));
    EXPECT_EQ(m_device.verifiedPins(), std::vector<std::string>{""});
}

TEST_F(ConnectionFlowTest, ReconnectUsesTheCachedPinOfTheSameDevice) {
    startWithPin();
    m_device.attach({cardWith(snA)});  // re-plugged: the connection is gone and the PIN not presented
    EXPECT_TRUE(checkAndReconnectReader(m_context));
    // The flow connects again and sends A's cached PIN without a prompt; the one prompt counted is
    // startWithPin's.
    EXPECT_EQ(m_device.verifiedPins(), (std::vector<std::string>{std::string(testsupport::kPin)}));
    EXPECT_TRUE(m_ui.shownOfKind(QStringLiteral("password")).size() == 1);
}

TEST_F(ConnectionFlowTest, WrongPinShowsTheTriesLeftAndKeepsTheEntry) {
    // The first entry is wrong and the second right; the error message comes between them.
    m_ui.expectPasswordPrompt(PasMode::ModePIN, {QStringLiteral("1111"), testPin})
        .expectMessage(errorTitle, wrongPinText);
    EXPECT_TRUE(checkAndReconnectReader(m_context));
    // After the wrong entry the prompt stays open with its text kept, and after the right one it
    // closes.
    EXPECT_EQ(m_ui.verdicts(), (QList<PromptVerdict>{PromptVerdict::KeepEntry, PromptVerdict::Close}));
    // The prompt opens with 3 from one GetTriesLeft call. The 2 comes from the refusal itself,
    // which is why the call count stays at one.
    EXPECT_EQ(m_ui.triesShown(), (QList<int>{3, 2})) << "the refusal's count, without asking again";
    EXPECT_EQ(m_device.count("GetTriesLeft"), 1);
    EXPECT_EQ(cachedPin(m_reader), testPin);
}

TEST_F(ConnectionFlowTest, PromptOfABlockedPinTakesNoEntry) {
    auto card = cardWith(snA);
    // With no tries left the prompt opens showing 0, takes no entry, and nothing is sent to the
    // device.
    card.pinTries = 0;
    m_device.attach({card});
    m_ui.expectPasswordPrompt(PasMode::ModePIN, {});
    EXPECT_FALSE(checkAndReconnectReader(m_context));
    EXPECT_EQ(m_ui.triesShown(), QList<int>{0});
    EXPECT_TRUE(m_device.verifiedPins().empty());
}

TEST_F(ConnectionFlowTest, BlockedPinIsShownAndTheEntryCleared) {
    auto card = cardWith(snA);
    card.pinTries = 0;
    m_device.attach({card});
    // With no count known the prompt opens showing -1 and still takes the entry; the refusal then
    // reports the PIN blocked, shows 0 and clears the entry.
    m_device.overrideReply("GetTriesLeft", hostkit::EncodableValue(int32_t{-1}));  // a device that tells no count
    m_ui.expectPasswordPrompt(PasMode::ModePIN, {testPin})
        .expectMessage(errorTitle, QStringLiteral("ПИН заблокирован!"));
    EXPECT_FALSE(checkAndReconnectReader(m_context));
    EXPECT_EQ(m_ui.verdicts(), QList<PromptVerdict>{PromptVerdict::ClearEntry});
    EXPECT_EQ(m_ui.triesShown(), (QList<int>{-1, 0})) << "the refusal tells the prompt it is blocked";
}

TEST_F(ConnectionFlowTest, PinCachedForOneDeviceIsNeverSentToAnother) {
    startWithPin();
    // B needs its own PIN; A's cached PIN must not be sent to B, and the cache becomes B's.
    m_device.attach({cardWith(snB, "5555")});
    m_ui.expectPasswordPrompt(PasMode::ModePIN, {QStringLiteral("5555")});
    EXPECT_TRUE(checkAndReconnectReader(m_context));
    for (const std::string& pin : m_device.verifiedPins()) EXPECT_NE(pin, testsupport::kPin);
    EXPECT_EQ(m_reader.last_cached_card_sn, snB);
}

TEST_F(ConnectionFlowTest, RefusedCachedPinIsSentOnceThenThePromptShowsTheTriesLeft) {
    startWithPin();
    auto changed = cardWith(snA, "7777");  // the PIN was changed elsewhere
    m_device.attach({changed});
    // The cached PIN is refused first and shown as a wrong-PIN message; then the prompt opens and
    // takes the new PIN, so the old PIN is sent only that once.
    m_ui.expectMessage(errorTitle, wrongPinText).expectPasswordPrompt(PasMode::ModePIN, {QStringLiteral("7777")});
    EXPECT_TRUE(checkAndReconnectReader(m_context));
    EXPECT_EQ(m_device.verifiedPins(), (std::vector<std::string>{std::string(testsupport::kPin), "7777"}));
    EXPECT_EQ(m_ui.triesShown().last(), 2) << "the prompt opens with the count the refusal left";
}

TEST_F(ConnectionFlowTest, OtherFailureOfTheCachedPinAsksToReconnect) {
    startWithPin();
    m_device.attach({cardWith(snA)});
    // VerifyPIN answers a code the flow does not treat as a wrong PIN, so it asks to reconnect
    // instead, and cancelling keeps the cached PIN.
    m_device.overrideReply("VerifyPIN", hostkit::EncodableValue(int32_t{5}));
    m_ui.expectMessage(errorTitle,
                       QStringLiteral("Не удалось соединиться с устройством ВИРЕЛ. \r\nПодключите устройство ВИРЕЛ и "
                                      "нажмите кнопку 'ОК'"),
                       Interaction::answerCancel);
    EXPECT_FALSE(checkAndReconnectReader(m_context));
    EXPECT_EQ(cachedPin(m_reader), testPin);
}

TEST_F(ConnectionFlowTest, FiftyFailedAttemptsEndWithTheExhaustedMessage) {
    // Every Connect fails. Each of the 50 attempts is followed by the retry message, and the 51st
    // message says the attempts are exhausted.
    m_device.failConnects(123, 1000);
    for (int attempt = 0; attempt < 50; ++attempt) m_ui.expectMessage(errorTitle, retryText);
    m_ui.expectMessage(errorTitle, QStringLiteral("Не удалось соединиться с устройством ВИРЕЛ. \r\nПревышено "
                                                  "максимальное количество попыток присоединения. Попробуйте "
                                                  "перезапустить приложение."));
    EXPECT_FALSE(checkAndReconnectReader(m_context));
    EXPECT_EQ(m_device.count("Connect"), 50);
    EXPECT_EQ(m_ui.shownOfKind(QStringLiteral("message")).last().buttons, QStringList{QStringLiteral("ОК")});
}

// Another program holding the token is named, and "ОК" tries again once the user has closed it.
TEST_F(ConnectionFlowTest, LiveConnectionTakesTheCachedPinWithoutConnectingAgain) {
    startWithPin();
    m_reader.readerDisconnect();  // the card no longer holds the verified PIN; the connection stays
    m_device.clearCalls();
    EXPECT_TRUE(checkAndReconnectReader(m_context));
    // There is no Connect: the empty VerifyPIN now fails and the cached PIN follows it.
    EXPECT_EQ(m_device.methods(), (std::vector<std::string>{"CheckReader", "VerifyPIN", "VerifyPIN"}));
    EXPECT_EQ(m_device.verifiedPins(), (std::vector<std::string>{"", std::string(testsupport::kPin)}));
}

TEST_F(ConnectionFlowTest, TokenBusyWithAnotherProgramIsNamedAndRetried) {
    startWithPin();
    m_device.attach({cardWith(snA)});  // re-plugged: the connection is gone
    // One Connect fails with the busy code, its message is answered, and the second Connect
    // succeeds.
    m_device.failConnects(127, 1);
    m_ui.expectMessage(errorTitle, QStringLiteral("ВИРЕЛ занят другой программой. Закройте её и нажмите 'ОК'"));
    EXPECT_TRUE(checkAndReconnectReader(m_context));
    EXPECT_EQ(m_device.count("Connect"), 2);
}

TEST_F(ConnectionFlowTest, AKeptTokenIsTheOnlyOneTakenAndItsSerialIsNamedWhileAbsent) {
    startWithPin();
    // keepToDevice binds the reader to A, so B alone is not accepted in its place and the message
    // names A's serial.
    m_reader.keepToDevice(snA);
    m_device.attach({cardWith(snB)});
    m_ui.expectMessage(errorTitle,
                       QStringLiteral("Не то устройство ВИРЕЛ. \r\nПодключите устройство ВИРЕЛ, с которым работали "
                                      "(серийный номер %1), и нажмите кнопку 'ОК'")
                           .arg(snA),
                       Interaction::answerCancel);
    EXPECT_FALSE(checkAndReconnectReader(m_context));
    EXPECT_EQ(m_device.count("VerifyPIN"), 0) << "nothing is sent to the other token";

    m_device.attach({cardWith(snB), cardWith(snA)});
    EXPECT_TRUE(checkAndReconnectReader(m_context)) << "A is found behind B, its PIN still cached";
    EXPECT_EQ(m_reader.current_card_sn, snA);
}

TEST_F(ConnectionFlowTest, TheTokenInUseIsTakenWhereverItIsListed) {
    startWithPin();
    // Without keeping, A is still found second in the list.
    m_device.attach({cardWith(snB), cardWith(snA)});
    EXPECT_TRUE(checkAndReconnectReader(m_context));
    EXPECT_EQ(m_reader.current_card_sn, snA);
    EXPECT_EQ(m_device.verifiedPins(), std::vector<std::string>{std::string(testsupport::kPin)})
        << "only A ever gets its cached PIN";
}

TEST_F(ConnectionFlowTest, AnotherTokenTakesTheGoneOnesPlaceOnlyAloneAndWithoutItsSecrets) {
    startWithPin();
    // Two tokens, neither of them A, are not chosen between; B alone is then taken, but only
    // through a fresh prompt.
    m_device.attach({cardWith(snB), cardWith("56524C00000003")});
    m_ui.expectMessage(errorTitle,
                       QStringLiteral("Подключено несколько устройств ВИРЕЛ. \r\nОставьте подключённым одно "
                                      "устройство ВИРЕЛ и нажмите кнопку 'ОК'"),
                       Interaction::answerCancel);
    EXPECT_FALSE(checkAndReconnectReader(m_context));
    EXPECT_EQ(m_reader.current_card_sn, snA) << "no guess between two tokens";

    m_device.attach({cardWith(snB)});
    m_ui.expectPasswordPrompt(PasMode::ModePIN, {testPin});
    EXPECT_TRUE(checkAndReconnectReader(m_context));
    EXPECT_EQ(m_reader.current_card_sn, snB);
    EXPECT_EQ(m_device.verifiedPins(), std::vector<std::string>{std::string(testsupport::kPin)})
        << "A's PIN was dropped with the switch, not tried on B";
}

TEST_F(ConnectionFlowTest, CancelledNfcPromptEndsSilently) {
    // The NFC prompt is cancelled: the flow returns false with no message, and FinishNFC is still
    // called.
    m_reader.isNFC = true;
    m_ui.expectNfcPrompt(true);
    EXPECT_FALSE(checkAndReconnectReader(m_context));
    EXPECT_TRUE(m_ui.shownOfKind(QStringLiteral("message")).isEmpty());
    EXPECT_GE(m_device.count("FinishNFC"), 1);
}

TEST_F(ConnectionFlowTest, PromptReportsALostConnectionAndClearsTheEntry) {
    m_device.attach({});
    m_device.failConnects(123, 1000);
    m_ui.expectMessage(errorTitle, retryText, Interaction::answerCancel)
        .expectMessage(errorTitle, QStringLiteral("Ошибка соединения с устройством"));
    // With no card and failing connects, confirmPassword checks the connection before sending the
    // entry; cancelling the retry shows the connection error and clears the entry.
    EXPECT_EQ(confirmPassword(m_context, SecretText(testPin), PasMode::ModePIN, true), PromptVerdict::ClearEntry);
    EXPECT_EQ(m_device.count("VerifyPIN"), 0);
}

TEST_F(ConnectionFlowTest, AnswerOfWrongKindInThePromptIsShownAndTheEntryKept) {
    // VerifyPIN answers a string where a number belongs; the message names the function, and the
    // entry is kept for another try.
    m_device.overrideReply("VerifyPIN", hostkit::EncodableValue("yes"));
    m_ui.expectPasswordPrompt(PasMode::ModePIN, {testPin})
        .expectMessage(errorTitle, QStringLiteral("Exception: Неверный тип ответа функции VerifyPIN"));
    EXPECT_FALSE(checkAndReconnectReader(m_context));
    EXPECT_EQ(m_ui.verdicts(), QList<PromptVerdict>{PromptVerdict::KeepEntry});
}

TEST_F(ConnectionFlowTest, NotepadPasswordPromptVerifiesTheNotepadPassword) {
    m_ui.expectPasswordPrompt(PasMode::ModePasNote, {QStringLiteral("note")});
    // With both flags set the prompt opens in notepad-password mode, and the entry ends up cached
    // as the notepad password.
    EXPECT_TRUE(checkAndReconnectReader(m_context, true, true));
    EXPECT_TRUE(m_reader.isPinNoteCached());
}

TEST_F(ConnectionFlowTest, SilentVerifyUsesOnlyTheCacheOfThisDevice) {
    ASSERT_EQ(m_reader.readerConnect(m_ui), 0);
    // Without a cached PIN the silent verify fails, since the empty VerifyPIN is refused and no
    // prompt opens.
    EXPECT_FALSE(verifyPin(m_reader, false));
    ASSERT_EQ(m_reader.readerVerifyPin(SecretText(testPin)), 0);
    EXPECT_TRUE(verifyPin(m_reader, false));
    m_device.attach({cardWith(snA)});
    ASSERT_EQ(m_reader.readerConnect(m_ui), 0);
    m_device.clearCalls();
    // After re-attaching and reconnecting, the silent verify sends the empty VerifyPIN, then the
    // PIN cached for this same device.
    EXPECT_TRUE(verifyPin(m_reader, false));
    EXPECT_EQ(m_device.verifiedPins(), (std::vector<std::string>{"", std::string(testsupport::kPin)}));
}

class GroupListTest : public ConnectionFlowTest {};

TEST_F(GroupListTest, ReadOnceWithAdministratorFlags) {
    auto card = cardWith(snA);
    // Each stored name begins with a flag byte: 0x01 marks an administrator group and 0x02 does
    // not, and the name follows it.
    card.groups = {std::string("\x01") + "Отдел", std::string("\x02") + "Друзья"};
    m_device.attach({card});
    startWithPin();

    EXPECT_TRUE(GetGroupList(m_context));
    ASSERT_EQ(m_groups.size(), 2);
    EXPECT_EQ(m_groups[0].groupName, QStringLiteral("Отдел"));
    EXPECT_TRUE(m_groups[0].isAdmin);
    EXPECT_EQ(m_groups[1].groupName, QStringLiteral("Друзья"));
    EXPECT_FALSE(m_groups[1].isAdmin);

    // The second call is answered from the cache, with no GetGroupList sent to the device.
    m_device.clearCalls();
    EXPECT_TRUE(GetGroupList(m_context));
    EXPECT_EQ(m_device.count("GetGroupList"), 0);
    EXPECT_EQ(m_groups.size(), 2);
}

TEST_F(GroupListTest, EmptyListWithAnErrorIsReported) {
    startWithPin();
    // GetError's text is appended to the group-list failure message after a line break.
    m_device.overrideReply("GetError", hostkit::EncodableValue("Неизвестная ошибка."));
    m_ui.expectMessage(errorTitle, QStringLiteral("Не удалось считать список групп. \r\nНеизвестная ошибка."));
    EXPECT_FALSE(GetGroupList(m_context)) << "the empty cache is no answer";
    EXPECT_TRUE(m_groups.isEmpty());
}

TEST_F(GroupListTest, DeviceWithoutGroupsIsNoError) {
    startWithPin();
    EXPECT_TRUE(GetGroupList(m_context));
    EXPECT_TRUE(m_groups.isEmpty());
}

// The cache goes with the serial number it was read from, and the screens hear of each change; a PIN asked again
// for the same token keeps it.
TEST_F(GroupListTest, TheCacheGoesOnlyWithTheTokenItWasReadFrom) {
    // Each row presets a one-record cache, applies its change, and checks whether the cache
    // survived. It also checks which serials deviceChanged carried: B's serial, nothing, or an
    // empty string for a forgotten device.
    const struct {
        const char* name;
        std::function<void()> change;
        bool kept;
        QStringList heard;
    } cases[] = {
        {"another token connected",
         [this] {
             m_device.attach({cardWith(snB)});
             m_ui.expectPasswordPrompt(PasMode::ModePIN, {testPin});
             EXPECT_TRUE(checkAndReconnectReader(m_context));
         },
         false,
         {snB}},
        {"the same token, its PIN asked again",
         [this] {
             // Dropping the secrets and re-attaching make the flow ask the PIN again for the same
             // A, which must not count as a device change.
             m_reader.dropCachedSecrets();
             m_device.attach({cardWith(snA)});
             m_ui.expectPasswordPrompt(PasMode::ModePIN, {testPin});
             EXPECT_TRUE(checkAndReconnectReader(m_context));
         },
         true,
         {}},
        {"the device forgotten", [this] { m_reader.forget(); }, false, {QString()}},
    };
    DeviceChanges changes;
    QStringList heard;
    QObject::connect(&changes, &DeviceChanges::deviceChanged, [&heard](const QString& serial) { heard << serial; });
    // Ties the cache and the signal to the reader for the whole loop, so each row's change reaches
    // both.
    tieGroupListToDevice(m_reader, m_groups, &changes);
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        m_reader.forget();
        m_device.attach({cardWith(snA)});
        startWithPin();
        // heard is cleared after startWithPin so only the row's own change is counted.
        heard.clear();
        m_groups = {GroupRecord{QStringLiteral("Отдел"), true}};

        entry.change();
        m_ui.expectAllShown();
        EXPECT_EQ(m_groups.size(), entry.kept ? 1 : 0);
        EXPECT_EQ(heard, entry.heard);
    }
}

TEST_F(GroupListTest, ReadAgainOnlyWithThePinAtHand) {
    auto card = cardWith(snA);
    card.groups = {std::string("\x01") + "Отдел"};
    m_device.attach({card});
    startWithPin();
    // A stale name in the cache makes the replacement visible.
    m_groups = {GroupRecord{QStringLiteral("новая"), true}};
    EXPECT_TRUE(RereadGroupList(m_context));
    ASSERT_EQ(m_groups.size(), 1);
    EXPECT_EQ(m_groups[0].groupName, QStringLiteral("Отдел")) << "the device's list replaces the cache";

    // With the secrets dropped and the connection gone, the reread gives up before any device
    // call.
    m_reader.dropCachedSecrets();
    m_device.attach({card});
    m_device.clearCalls();
    m_groups.clear();
    EXPECT_FALSE(RereadGroupList(m_context)) << "no prompt opens";
    EXPECT_TRUE(m_device.calls().empty());
    EXPECT_TRUE(m_groups.isEmpty());
}

}  // namespace
