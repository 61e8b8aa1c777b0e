// SPDX-License-Identifier: GPL-3.0-or-later
#include <QJsonObject>

#include "device_fixture.h"
#include "reader_secrets.h"

namespace {

using hostkit::EncodableMap;
using hostkit::EncodableValue;

class ReaderConnectionTest : public DeviceFixture {};

// attach({}) leaves no device attached: the connect answers 123, keeps it in result, pauses once
// for 1000 ms and calls only Connect, never GetSN.
TEST_F(ReaderConnectionTest, UsbConnectWithoutDeviceWaitsOneSecondAndSkipsGetSN) {
    m_device.attach({});
    EXPECT_EQ(m_reader.readerConnect(m_ui), 123);
    EXPECT_EQ(m_reader.result, 123);
    EXPECT_EQ(m_pauses, std::vector<int>{1000});
    EXPECT_EQ(m_device.methods(), std::vector<std::string>{"Connect"});
}

// A connect that finds the device reads its serial number and version (snA and 5) and does not
// pause.
TEST_F(ReaderConnectionTest, ConnectTakesSerialNumberAndVersion) {
    EXPECT_EQ(m_reader.readerConnect(m_ui), 0);
    EXPECT_EQ(m_reader.current_card_sn, snA);
    EXPECT_EQ(m_reader.current_card_ver, 5);
    EXPECT_EQ(m_device.methods(), (std::vector<std::string>{"Connect", "GetSN", "GetCardVer"}));
    EXPECT_TRUE(m_pauses.empty());
}

// keepToDevice is given snA in lower case, yet the Connect arguments below carry snA as it stands.
TEST_F(ReaderConnectionTest, AConnectKeptToASerialTakesNoOtherToken) {
    ASSERT_EQ(m_reader.readerConnect(m_ui), 0);
    ASSERT_EQ(m_reader.readerVerifyPin(SecretText(testPin)), 0);
    m_reader.keepToDevice(snA.toLower());
    m_device.attach({cardWith(snB)});
    m_device.clearCalls();

    // With only snB attached the kept connect answers 141, calls nothing after Connect and leaves
    // the current serial and the cached PIN as they were.
    EXPECT_EQ(m_reader.readerConnect(m_ui), 141);
    EXPECT_EQ(m_device.methods(), std::vector<std::string>{"Connect"});
    EXPECT_EQ(m_device.calls().front().arguments, (EncodableMap{{"isNFC", false}, {"serial", snA.toStdString()}}));
    EXPECT_EQ(m_reader.current_card_sn, snA);
    EXPECT_TRUE(m_reader.isPinCached()) << "nothing was connected, so nothing changed";

    // Once snA is attached among others the kept connect takes it, and since the device did not
    // change the PIN stays cached.
    m_device.attach({cardWith(snB), cardWith(snA)});
    EXPECT_EQ(m_reader.readerConnect(m_ui), 0);
    EXPECT_EQ(m_reader.current_card_sn, snA);
    EXPECT_TRUE(m_reader.isPinCached());
}

// A five-character serial number fails the connect with -1 in both the answer and result, and no
// serial is kept.
TEST_F(ReaderConnectionTest, SerialNumberOfWrongLengthFailsTheConnect) {
    m_device.overrideReply("GetSN", EncodableValue("12345"));
    EXPECT_EQ(m_reader.readerConnect(m_ui), -1);
    EXPECT_EQ(m_reader.result, -1);
    EXPECT_TRUE(m_reader.current_card_sn.isEmpty());
}

// A channel error on GetSN is reported under the name Connect, with the same single 1000 ms pause
// as a connect without a device.
TEST_F(ReaderConnectionTest, ChannelFailureDuringConnectIsReportedAsConnect) {
    m_device.failWithError("GetSN", "no_handler");
    EXPECT_EQ(m_reader.readerConnect(m_ui), -1);
    EXPECT_EQ(m_reader.error_message, QStringLiteral("Ошибка вызова нативной функции Connect: no_handler."));
    EXPECT_EQ(m_pauses, std::vector<int>{1000});
}

// Only an accepted PIN is cached, tied to the connected card's serial; "9999" and an empty entry
// both answer 142 and leave the cached value as it was.
TEST_F(ReaderConnectionTest, VerifyPinCachesOnlyAnAcceptedDirectEntry) {
    ASSERT_EQ(m_reader.readerConnect(m_ui), 0);
    EXPECT_EQ(m_reader.readerVerifyPin(SecretText(testPin)), 0);
    EXPECT_EQ(cachedPin(m_reader), testPin);
    EXPECT_EQ(m_reader.last_cached_card_sn, snA);
    EXPECT_TRUE(m_reader.isPinCached());

    EXPECT_EQ(m_reader.readerVerifyPin(SecretText(QStringLiteral("9999"))), 142);
    EXPECT_EQ(cachedPin(m_reader), testPin);
    EXPECT_EQ(m_reader.readerVerifyPin(SecretText()), 142);
    EXPECT_EQ(cachedPin(m_reader), testPin);
}

// Passing true presents the cached value instead of the entry; the device gets "0000" once,
// refuses it, and the cache is emptied with no second try.
TEST_F(ReaderConnectionTest, RefusedCachedPinIsDroppedAtOnce) {
    ASSERT_EQ(m_reader.readerConnect(m_ui), 0);
    plantCachedPin(m_reader, QStringLiteral("0000"), snA);
    EXPECT_EQ(m_reader.readerVerifyPin(SecretText(), true), 142);
    EXPECT_TRUE(cachedPin(m_reader).isEmpty());
    EXPECT_EQ(m_device.verifiedPins(), std::vector<std::string>{"0000"});
}

// An accepted notepad password is cached, and a refused one leaves nothing cached.
TEST_F(ReaderConnectionTest, NotePasswordCacheFollowsTheDevicesAnswer) {
    ASSERT_EQ(m_reader.readerConnect(m_ui), 0);
    EXPECT_EQ(m_reader.readerVerifyNotePas(SecretText(QStringLiteral("note"))), 0);
    EXPECT_EQ(cachedNotePassword(m_reader), QStringLiteral("note"));
    EXPECT_TRUE(m_reader.isPinNoteCached());

    // Presenting the empty text (is it presented already?) empties the cache when the device says no.
    ASSERT_EQ(m_reader.readerConnect(m_ui), 0);
    // The empty entry is refused, and that refusal empties the notepad cache.
    EXPECT_NE(m_reader.readerVerifyNotePas(SecretText()), 0);
    EXPECT_TRUE(cachedNotePassword(m_reader).isEmpty());

    // A wrong notepad password answers 142 and the cache stays empty.
    EXPECT_EQ(m_reader.readerVerifyNotePas(SecretText(QStringLiteral("wrong"))), 142);
    EXPECT_TRUE(cachedNotePassword(m_reader).isEmpty());
}

// Cached secrets are tied to the serial of the device that accepted them and do not carry over to
// another device.
TEST_F(ReaderConnectionTest, SecretsStayWithTheDeviceTheyWereVerifiedOn) {
    ASSERT_EQ(m_reader.readerConnect(m_ui), 0);
    ASSERT_EQ(m_reader.readerVerifyPin(SecretText(testPin)), 0);

    m_device.attach({cardWith(snB)});
    // Connecting to snB drops the PIN cached for snA.
    ASSERT_EQ(m_reader.readerConnect(m_ui), 0);
    EXPECT_FALSE(m_reader.isPinCached());
    ASSERT_EQ(m_reader.readerVerifyNotePas(SecretText(QStringLiteral("note"))), 0);
    // Verifying B's notepad password ties the cache to snB, with no PIN in it.
    EXPECT_EQ(m_reader.last_cached_card_sn, snB);
    EXPECT_TRUE(cachedPin(m_reader).isEmpty()) << "the PIN of device A must not travel with B's notepad password";

    // Back on A, B's notepad password is gone with the switch, and a refused one ties nothing.
    m_device.attach({cardWith(snA)});
    // Switching back to snA empties B's notepad cache; a refused password then leaves no serial
    // tied to the cache.
    ASSERT_EQ(m_reader.readerConnect(m_ui), 0);
    EXPECT_TRUE(cachedNotePassword(m_reader).isEmpty());
    EXPECT_EQ(m_reader.readerVerifyNotePas(SecretText(QStringLiteral("wrong"))), 142);
    EXPECT_TRUE(m_reader.last_cached_card_sn.isEmpty());
}

// After one wrong PIN the count for the PIN is 2 with result 0, the notepad's is 3, and the PUK's
// unknown count gives -1 with result 1. The four calls carry pas_type 0 for the PIN, 3 for the
// notepad, 1 for the PUK and 2 for the clear password.
TEST_F(ReaderConnectionTest, TriesLeftAskTheSecretOfEachModeAndAreMinusOneWhenUnknown) {
    ASSERT_EQ(m_reader.readerConnect(m_ui), 0);
    ASSERT_EQ(m_reader.readerVerifyPin(SecretText(QStringLiteral("9999"))), 142);
    m_device.clearCalls();
    EXPECT_EQ(m_reader.readerGetTriesLeft(PasMode::ModePIN), 2);
    EXPECT_EQ(m_reader.result, 0);
    EXPECT_EQ(m_reader.readerGetTriesLeft(PasMode::ModePasNote), 3);
    EXPECT_EQ(m_reader.readerGetTriesLeft(PasMode::ModePUK), -1) << "the fake keeps no PUK";
    EXPECT_EQ(m_reader.result, 1);
    m_reader.readerGetTriesLeft(PasMode::ModeClear);
    std::vector<EncodableValue> types;
    for (const auto& call : m_device.calls()) {
        EXPECT_EQ(call.method, "GetTriesLeft");
        types.push_back(call.arguments.at("pas_type"));
    }
    EXPECT_EQ(types, (std::vector<EncodableValue>{int32_t{0}, int32_t{3}, int32_t{1}, int32_t{2}}));

    const struct {
        EncodableValue reply;
        const char* why;
    } unknown[] = {{EncodableValue(int32_t{-1}), "no count"},
                   {EncodableValue(), "a plug-in without the row"},
                   {EncodableValue("2"), "an answer of the wrong kind"},
                   {EncodableValue(int32_t{16}), "more than the device counts"}};
    // Each reply here counts as unknown and gives -1: an explicit -1, a null answer, a text
    // instead of a number, and 16.
    for (const auto& entry : unknown) {
        m_device.overrideReply("GetTriesLeft", entry.reply);
        EXPECT_EQ(m_reader.readerGetTriesLeft(PasMode::ModePIN), -1) << entry.why;
    }
    // A channel error also gives -1, and the error message names GetTriesLeft.
    m_device.failWithError("GetTriesLeft", "gone");
    EXPECT_EQ(m_reader.readerGetTriesLeft(PasMode::ModePIN), -1);
    EXPECT_EQ(m_reader.error_message, QStringLiteral("Ошибка вызова нативной функции GetTriesLeft: gone."));
}

// A successful PIN change caches the new PIN and ties it to the connected card, snA.
TEST_F(ReaderConnectionTest, ChangedPinIsTiedToTheConnectedDevice) {
    ASSERT_EQ(m_reader.readerConnect(m_ui), 0);
    m_device.overrideReply("ChangePIN", EncodableValue(int32_t{0}));
    EXPECT_EQ(m_reader.readerChangePin(SecretText(testPin), SecretText(QStringLiteral("5678"))), 0);
    EXPECT_EQ(cachedPin(m_reader), QStringLiteral("5678"));
    EXPECT_EQ(m_reader.last_cached_card_sn, snA);
}

// Seven calls go out in order: VerifyPIN, EncryptFile, DecryptFile, EncryptFile, WriteNote,
// GetNoteInf and CleanCard; each is checked for its argument keys and value kinds.
TEST_F(ReaderConnectionTest, ArgumentsTravelWithTheirKeysAndKinds) {
    for (const char* method : {"EncryptFile", "DecryptFile", "WriteNote", "CleanCard"})
        m_device.overrideReply(method, EncodableValue(int32_t{0}));
    m_reader.current_card_ver = 3;
    m_reader.isNFC = true;
    const QByteArray header("HDR", 3);
    m_reader.readerVerifyPin(SecretText(QStringLiteral("1234")));
    m_reader.readerEncryptFile(QByteArray("\x01\x02", 2), QStringLiteral("/tmp/out.vnx"), 3, SecretText(),
                               QStringLiteral("Группа"), 0x301, &header);
    m_reader.readerDecryptFile(QByteArray("\x01", 1), QStringLiteral("/tmp/out"), 1,
                               SecretText(QStringLiteral("фраза")), QString(), 0x200);
    m_reader.readerEncryptFile(QByteArray("\x01", 1), QStringLiteral("/tmp/out.vnx"), 1, SecretText(), QString(), 0);
    m_reader.readerWriteNote(30, QByteArray("\x05", 1));
    m_reader.readerGetNoteInf();
    m_reader.readerCleanCard();

    const auto calls = m_device.calls();
    ASSERT_EQ(calls.size(), 7u);
    const EncodableMap& verify = calls[0].arguments;
    EXPECT_EQ(verify.at("pin"), EncodableValue("1234"));
    // With current_card_ver set to 3, the PIN check goes out with is_old_ver true.
    EXPECT_EQ(verify.at("is_old_ver"), EncodableValue(true));

    const EncodableMap& encrypt = calls[1].arguments;
    EXPECT_EQ(encrypt.at("enc_buf"), EncodableValue(std::vector<uint8_t>{1, 2}));
    EXPECT_EQ(encrypt.at("dst_file"), EncodableValue("/tmp/out.vnx"));
    EXPECT_EQ(encrypt.at("mode"), EncodableValue(int32_t{3}));
    // An empty SecretText travels as an empty string, not as null.
    EXPECT_EQ(encrypt.at("pas_phr"), EncodableValue(""));
    EXPECT_EQ(encrypt.at("group_name"), EncodableValue("Группа"));
    EXPECT_EQ(encrypt.at("flag"), EncodableValue(int32_t{0x301}));
    EXPECT_EQ(encrypt.at("file_header"), EncodableValue(std::vector<uint8_t>{'H', 'D', 'R'}));

    const EncodableMap& decrypt = calls[2].arguments;
    // A decrypt leaves file_header out entirely, while an encrypt without a header sends the key
    // with a null value.
    EXPECT_EQ(decrypt.count("file_header"), 0u);
    EXPECT_EQ(decrypt.at("pas_phr"), EncodableValue("фраза"));
    EXPECT_TRUE(calls[3].arguments.at("file_header").isNull());

    EXPECT_EQ(calls[4].arguments.at("off"), EncodableValue(int32_t{30}));
    EXPECT_EQ(calls[4].arguments.at("data"), EncodableValue(std::vector<uint8_t>{5}));
    // The note calls send is_second false, and GetNoteInf and CleanCard both carry the card
    // version, 3.
    EXPECT_EQ(calls[4].arguments.at("is_second"), EncodableValue(false));
    EXPECT_EQ(calls[5].arguments.at("ver"), EncodableValue(int32_t{3}));
    EXPECT_EQ(calls[5].arguments.at("is_second"), EncodableValue(false));
    EXPECT_EQ(calls[6].method, "CleanCard");
    EXPECT_EQ(calls[6].arguments.at("ver"), EncodableValue(int32_t{3}));
}

// A lent chunk reaches the plug-in as the same byte list and stays as it was, whatever the answer, for the next chunk.
TEST_F(ReaderConnectionTest, LentFileChunkTravelsAndComesBack) {
    // One call succeeds and one fails with a channel error, so the chunk is checked after both
    // kinds of answer.
    m_device.overrideReply("EncryptFile", EncodableValue(int32_t{0}));
    m_device.failWithError("DecryptFile", "boom");
    const std::vector<uint8_t> original{9, 8, 7, 6, 5};
    std::vector<uint8_t> chunk = original;
    EXPECT_EQ(m_reader.readerEncryptFile(chunk, QStringLiteral("/tmp/out.vnx"), 1, SecretText(), QString(), 0x301), 0);
    // The chunk is unchanged after the successful encrypt; the failed decrypt answers -1 and
    // leaves it unchanged as well.
    EXPECT_EQ(chunk, original);
    EXPECT_EQ(m_reader.readerDecryptFile(chunk, QStringLiteral("/tmp/out"), 1, SecretText(), QString(), 0x300), -1);
    EXPECT_EQ(chunk, original);

    const auto calls = m_device.calls();
    ASSERT_EQ(calls.size(), 2u);
    // Both calls sent the chunk's bytes as one byte list under enc_buf.
    for (const auto& call : calls) EXPECT_EQ(call.arguments.at("enc_buf"), EncodableValue(original)) << call.method;
}

// After a channel failure readerGetError returns the stored text without calling the device again.
TEST_F(ReaderConnectionTest, ChannelFailureKeepsItsOwnTextForGetError) {
    m_device.failWithError("VerifyPUK", "boom");
    EXPECT_EQ(m_reader.readerVerifyPUK(SecretText(testPuk)), -1);
    m_device.clearCalls();
    EXPECT_EQ(m_reader.readerGetError(), QStringLiteral("Ошибка вызова нативной функции VerifyPUK: boom."));
    EXPECT_TRUE(m_device.calls().empty());
}

// For these two operations the error text names the reader method, such as readerGetDefPUKFlag,
// rather than the channel method; a failed flag reads as false and failed note info as an empty
// list.
TEST_F(ReaderConnectionTest, FailureNamesAndEmptyAnswersFollowEachOperationsKind) {
    m_device.failWithError("GetDefPUKFlag", "x");
    EXPECT_FALSE(m_reader.readerGetDefPUKFlag());
    EXPECT_EQ(m_reader.error_message, QStringLiteral("Ошибка вызова нативной функции readerGetDefPUKFlag: x."));

    m_device.failWithError("GetNoteInf", "y");
    EXPECT_TRUE(m_reader.readerGetNoteInf().isEmpty());
    EXPECT_EQ(m_reader.error_message, QStringLiteral("Ошибка вызова нативной функции readerGetNoteInf: y."));

    m_device.overrideReply("CreateRequestForGroup", EncodableValue(""));
    m_reader.result = 0;
    // An empty request text sets result to 1, which is why result is reset to 0 just before.
    EXPECT_TRUE(m_reader.readerCreateRequestForGroup(SecretText(QStringLiteral("p"))).isEmpty());
    EXPECT_EQ(m_reader.result, 1);
}

// An empty note-info list sets result to -1, a filled one gives 0; a null group list gives an
// empty list with result 1; ReadNote turns each number into one byte.
TEST_F(ReaderConnectionTest, EmptyListsSetTheirResults) {
    m_device.overrideReply("GetNoteInf", EncodableValue(hostkit::EncodableList{}));
    EXPECT_TRUE(m_reader.readerGetNoteInf().isEmpty());
    EXPECT_EQ(m_reader.result, -1);

    m_device.overrideReply("GetNoteInf", EncodableValue(hostkit::EncodableList{int32_t{2048}, int32_t{1}}));
    EXPECT_EQ(m_reader.readerGetNoteInf(), (QList<int>{2048, 1}));
    EXPECT_EQ(m_reader.result, 0);

    m_device.overrideReply("GetGroupList", EncodableValue());
    EXPECT_TRUE(m_reader.readerGetGroupList().isEmpty());
    EXPECT_EQ(m_reader.result, 1);

    m_device.overrideReply("ReadNote", EncodableValue(hostkit::EncodableList{int32_t{0}, int32_t{255}, int32_t{7}}));
    EXPECT_EQ(m_reader.readerReadNote(0, 3), QByteArray("\x00\xff\x07", 3));
    EXPECT_EQ(m_reader.result, 0);
}

// An answer of the wrong kind reaches the caller as std::runtime_error; DecryptMes instead returns
// empty text, keeps the error in error_message and sets result to -1.
TEST_F(ReaderConnectionTest, AnswerOfWrongKindReachesTheCallerExceptForDecryptMes) {
    ASSERT_EQ(m_reader.readerConnect(m_ui), 0);
    m_device.overrideReply("CheckReader", EncodableValue("alive"));
    EXPECT_THROW(m_reader.readerCheck(), std::runtime_error);
    // No row for it in the plug-in: the null answer is not a text.
    EXPECT_THROW(m_reader.readerGetDublData(SecretText(testPuk)), std::runtime_error);

    m_device.overrideReply("DecryptMes", EncodableValue(int32_t{5}));
    EXPECT_TRUE(m_reader.readerDecryptMes(QStringLiteral("AB"), 1, SecretText(), QString()).isEmpty());
    EXPECT_TRUE(m_reader.error_message.startsWith(QStringLiteral("Ошибка вызова функции DecryptMes: ")));
    EXPECT_EQ(m_reader.result, -1);
}

// Before any connect GetCardVer gives 0 with result 1. readerGetCardVer asks the device and
// returns 5 but leaves current_card_ver at 0, while a successful CreateNote sets it to 4.
TEST_F(ReaderConnectionTest, CardVersionQueries) {
    EXPECT_EQ(m_reader.GetCardVer(), 0);
    EXPECT_EQ(m_reader.result, 1);
    ASSERT_EQ(m_reader.readerConnect(m_ui), 0);
    m_reader.current_card_ver = 0;
    EXPECT_EQ(m_reader.readerGetCardVer(), 5);
    EXPECT_EQ(m_reader.result, 0);
    EXPECT_EQ(m_reader.current_card_ver, 0);

    m_device.overrideReply("CreateNote", EncodableValue(int32_t{0}));
    EXPECT_EQ(m_reader.readerCreateNote(), 0);
    EXPECT_EQ(m_reader.current_card_ver, 4);
}

// toJson gives back exactly the object fromJson took, and the keys come out in sorted order. A
// reader on another messenger restored from it has the same state, cached PIN included.
TEST_F(ReaderConnectionTest, JsonCarriesExactlyTheEightFields) {
    const QJsonObject json{{"cached_pas", "1234"},
                           {"cached_note_pas", "note"},
                           {"last_cached_card_sn", snA},
                           {"current_card_sn", snA},
                           {"current_card_ver", 7},
                           {"error_message", "e"},
                           {"result", 142},
                           {"isNFC", true}};
    m_reader.fromJson(json);
    EXPECT_EQ(cachedPin(m_reader), QStringLiteral("1234"));
    EXPECT_EQ(cachedNotePassword(m_reader), QStringLiteral("note"));
    EXPECT_EQ(m_reader.last_cached_card_sn, snA);
    EXPECT_EQ(m_reader.current_card_sn, snA);
    EXPECT_EQ(m_reader.current_card_ver, 7);
    EXPECT_EQ(m_reader.error_message, QStringLiteral("e"));
    EXPECT_EQ(m_reader.result, 142);
    EXPECT_TRUE(m_reader.isNFC);
    EXPECT_EQ(m_reader.toJson(), json);
    EXPECT_EQ(json.keys(), (QStringList{"cached_note_pas", "cached_pas", "current_card_sn", "current_card_ver",
                                        "error_message", "isNFC", "last_cached_card_sn", "result"}));

    hostkit::HostMessenger otherMessenger;
    ReaderConnection copy(&otherMessenger);
    copy.fromJson(json);
    EXPECT_EQ(copy.toJson(), json);
    EXPECT_TRUE(copy.isPinCached());
}

// forget() returns the reader to the state of a newly built one and calls the device-changed
// handler once.
TEST_F(ReaderConnectionTest, ForgetResetsTheClientInPlace) {
    int deviceChanges = 0;
    m_reader.setDeviceChangedHandler([&deviceChanges] { ++deviceChanges; });
    ASSERT_EQ(m_reader.readerConnect(m_ui), 0);
    ASSERT_EQ(m_reader.readerVerifyPin(SecretText(testPin)), 0);
    ASSERT_EQ(m_reader.readerVerifyNotePas(SecretText(QStringLiteral("note"))), 0);
    m_reader.isNFC = true;
    deviceChanges = 0;

    m_reader.forget();
    hostkit::HostMessenger otherMessenger;
    EXPECT_EQ(m_reader.toJson(), ReaderConnection(&otherMessenger).toJson());
    EXPECT_EQ(deviceChanges, 1) << "the group list cache belonged to the forgotten device";

    // The same client serves the next start as a new one would: the device is asked for the PIN again.
    ASSERT_EQ(m_reader.readerConnect(m_ui), 0);
    EXPECT_EQ(m_reader.current_card_sn, snA);
    EXPECT_FALSE(m_reader.isPinCached());
}

// A cancelled NFC prompt answers 100 without polling or connecting; CancelNFC is sent once and
// FinishNFC comes last.
TEST_F(ReaderConnectionTest, NfcPromptCancelledAnswers100AndFinishes) {
    m_reader.isNFC = true;
    m_ui.expectNfcPrompt(true);
    EXPECT_EQ(m_reader.readerConnect(m_ui), 100);
    EXPECT_EQ(m_reader.result, 100);
    EXPECT_EQ(m_device.count("PollNFC"), 0);
    EXPECT_EQ(m_device.count("Connect"), 0);
    // The cancel is sent without waiting for it; FinishNFC is awaited, so both have arrived by now.
    EXPECT_EQ(m_device.count("CancelNFC"), 1);
    EXPECT_EQ(m_device.methods().back(), "FinishNFC");
}

// Poll answers -1, -1 and 0: each of the three polls is followed by a 200 ms pause before Connect,
// and the first poll carries a timeout of 20000.
TEST_F(ReaderConnectionTest, NfcPollsUntilTheCardAnswers) {
    m_reader.isNFC = true;
    m_device.queuePolls({-1, -1, 0});
    m_ui.expectNfcPrompt(false);
    EXPECT_EQ(m_reader.readerConnect(m_ui), 0);
    EXPECT_EQ(m_device.methods(),
              (std::vector<std::string>{"PollNFC", "PollNFC", "PollNFC", "Connect", "GetSN", "GetCardVer"}));
    EXPECT_EQ(m_pauses, (std::vector<int>{200, 200, 200}));
    EXPECT_EQ(m_device.calls().front().arguments.at("timeout"), EncodableValue(int32_t{20000}));
}

// With no poll answers queued no card ever answers, so the reader stops after 20 polls, finishes
// NFC once and never connects.
TEST_F(ReaderConnectionTest, NfcGivesUpAfterTwentyPolls) {
    m_reader.isNFC = true;
    m_ui.expectNfcPrompt(false);
    EXPECT_EQ(m_reader.readerConnect(m_ui), -1);
    EXPECT_EQ(m_device.count("PollNFC"), 20);
    EXPECT_EQ(m_device.count("FinishNFC"), 1);
    EXPECT_EQ(m_device.count("Connect"), 0);
}

// Disconnect always calls Disconnect and adds FinishNFC only when isNFC is set.
TEST_F(ReaderConnectionTest, DisconnectReleasesTheDeviceAndFinishesOnlyOverNfc) {
    m_reader.readerDisconnect();
    EXPECT_EQ(m_device.methods(), std::vector<std::string>{"Disconnect"});
    m_device.clearCalls();
    m_reader.isNFC = true;
    m_reader.readerDisconnect();
    EXPECT_EQ(m_device.methods(), (std::vector<std::string>{"Disconnect", "FinishNFC"}));
}

// The handler fires on the first connect and when the serial changes, but not on a reconnect to
// the same device: one change after two connects to A, two after B.
TEST_F(ReaderConnectionTest, DeviceChangeIsAnnounced) {
    int changes = 0;
    m_reader.setDeviceChangedHandler([&changes] { ++changes; });
    ASSERT_EQ(m_reader.readerConnect(m_ui), 0);
    ASSERT_EQ(m_reader.readerConnect(m_ui), 0);
    EXPECT_EQ(changes, 1);
    m_device.attach({cardWith(snB)});
    ASSERT_EQ(m_reader.readerConnect(m_ui), 0);
    EXPECT_EQ(changes, 2);
}

// CheckOneVirel is true with one device and false with two; checkNFC answers false without calling
// CheckOneVirel, so it is counted twice.
TEST_F(ReaderConnectionTest, OneDeviceCheckAsksTheChannel) {
    EXPECT_TRUE(m_reader.readerCheckOneVirel());
    m_device.attach({cardWith(snA), cardWith(snB)});
    EXPECT_FALSE(m_reader.readerCheckOneVirel());
    EXPECT_FALSE(m_reader.checkNFC());
    EXPECT_EQ(m_device.count("CheckOneVirel"), 2);
}

}  // namespace
