// SPDX-License-Identifier: GPL-3.0-or-later
// Rows that depend on which devices sit in which readers: the NFC probe, the one-device check, the group
// invitation between two devices and the duplicate of one device onto another.
#include <PCSC/winscard.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>

#include "device_channel_fixture.h"
#include "test_secrets.h"

namespace plugintest {
namespace {

using hostkit::EncodableList;
using hostkit::EncodableMap;
using hostkit::EncodableValue;

// Reply code when no reader holds a matching device. The rows below get it from Connect with an
// unknown serial, from CheckReader asking about a serial other than the connected one, and from
// Connect once the rig is empty.
constexpr int32_t noDevice = 123;
// PollNFC gives this when the first reader holds no card, even if another reader still holds one.
constexpr int32_t noCard = -1;

// Each case starts with two virtual devices. ListDevices shows their serials ending in 00000001
// and 00000002, and rig().remove(n) and insert(n) take device n out of its reader or put it back.
class TwoDeviceTest : public DeviceChannelTest {
protected:
    // The base fixture reads these options to build the rig. Only the device count differs from
    // the defaults.
    testsupport::RigOptions rigOptions() const override {
        testsupport::RigOptions options;
        options.devices = 2;
        return options;
    }

    // Connects the device that is now first and presents its PIN; gives its serial number.
    EncodableValue connectFirstDevice() {
        // connectWithPin takes whichever device is found first, so the serial returned depends on
        // which devices are still inserted.
        connectWithPin();
        return call("GetSN");
    }

    // A reply that is not a non-empty string records a failure naming the method and gives an
    // empty text, so the case can still run to its end.
    std::string text(const std::string& method, const EncodableMap& arguments) {
        const EncodableValue reply = call(method, arguments);
        const auto* value = std::get_if<std::string>(&reply);
        EXPECT_TRUE(value && !value->empty()) << method;
        return value ? *value : std::string();
    }
};

// A card counts only in the first reader. The timeout may be a 32-bit int, a 64-bit int or
// missing, and each answers 0 while device 1 sits there.
TEST_F(TwoDeviceTest, PollFindsACardOnlyInTheFirstReader) {
    for (const EncodableValue& timeout : {EncodableValue(20000), EncodableValue(int64_t{20000}), EncodableValue()}) {
        EXPECT_EQ(call("PollNFC", EncodableMap{{"timeout", timeout}}), EncodableValue(0));
    }
    EXPECT_EQ(call("CancelNFC"), EncodableValue(0));
    // With device 1 out, device 2 is still in the second reader, yet the poll answers noCard.
    rig().remove(1);
    EXPECT_EQ(call("PollNFC", EncodableMap{{"timeout", 20000}}), EncodableValue(noCard))
        << "the card in the second reader is not looked at";
    EXPECT_EQ(call("FinishNFC"), EncodableValue(0));
    rig().insert(1);
    // Inserting device 1 again brings back the answer 0, here with no timeout argument at all.
    EXPECT_EQ(call("PollNFC"), EncodableValue(0));
}

// Another program that keeps the token in the reader locked with a PC/SC transaction while it lives.
class LockingProgram {
public:
    // Each PC/SC step is only an EXPECT, so a failed step records a failure and construction goes
    // on. Holding the transaction keeps the library's own connection from getting the card.
    explicit LockingProgram(const std::string& readerName) {
        EXPECT_EQ(SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &m_context), SCARD_S_SUCCESS);
        DWORD protocol = 0;
        EXPECT_EQ(SCardConnect(m_context, readerName.c_str(), SCARD_SHARE_SHARED, SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1,
                               &m_card, &protocol),
                  SCARD_S_SUCCESS);
        EXPECT_EQ(SCardBeginTransaction(m_card), SCARD_S_SUCCESS);
    }
    // Release runs in reverse order: the transaction, then the card handle, then the context.
    // SCARD_LEAVE_CARD leaves the device unreset for the library that uses it next.
    ~LockingProgram() {
        SCardEndTransaction(m_card, SCARD_LEAVE_CARD);
        SCardDisconnect(m_card, SCARD_LEAVE_CARD);
        SCardReleaseContext(m_context);
    }
    // A copy would end the same transaction and release the same handles twice.
    LockingProgram(const LockingProgram&) = delete;
    LockingProgram& operator=(const LockingProgram&) = delete;

private:
    SCARDCONTEXT m_context = 0;
    SCARDHANDLE m_card = 0;
};

// The verified PIN keeps the token locked for us; the probe must neither wait for our own lock nor, past its timeout,
// for another program's.
TEST_F(TwoDeviceTest, PollAnswersWithinItsTimeoutWhileTheTokenIsLocked) {
    connectWithPin();
    EXPECT_EQ(call("PollNFC", EncodableMap{{"timeout", 20000}}), EncodableValue(0)) << "our own lock";
    EXPECT_EQ(call("PollNFC"), EncodableValue(0));
    // A VerifyPIN with no PIN answers with the retry counter, such as 143, unless the PIN is
    // already presented. An answer of 0 therefore shows the polls kept the session.
    EXPECT_EQ(call("VerifyPIN"), EncodableValue(0)) << "the poll left the PIN presented";
    // Dropping our connection drops our own lock, so only the other program's lock is left.
    ASSERT_EQ(call("Disconnect"), EncodableValue(0));

    // The lock goes on the first reader, the only one the poll looks at.
    const LockingProgram other(rig().readerNames()[0]);
    // With a 300 ms timeout, the reply is PC/SC's timeout code passed through as an int32.
    EXPECT_EQ(call("PollNFC", EncodableMap{{"timeout", 300}}), EncodableValue(static_cast<int32_t>(SCARD_E_TIMEOUT)))
        << "another program's lock outlasts the timeout";
}

// ListDevices gives each device's reader, its upper-case serial and version 18. Connect matches a
// serial given in lower case, and GetSN answers in upper case.
TEST_F(TwoDeviceTest, ASerialNumberTakesOnlyItsTokenAndNoneIsGuessedBetweenTwo) {
    const std::vector<std::string>& readers = rig().readerNames();
    EXPECT_EQ(call("ListDevices"),
              EncodableValue(EncodableList{
                  EncodableMap{{"reader", readers[0]}, {"serial", "56524C00000001"}, {"version", 18}},
                  EncodableMap{{"reader", readers[1]}, {"serial", "56524C00000002"}, {"version", 18}},
              }));
    // With two devices present, one_only is refused with 124. An unknown serial gives noDevice and
    // a serial one digit short gives badArgument. The last GetSN shows that none of these failed
    // Connect calls dropped the session on device 2.
    runSteps({
        {"Connect", EncodableMap{{"serial", "56524c00000002"}}, 0},
        {"GetSN", EncodableMap{}, "56524C00000002"},
        {"CheckReader", EncodableMap{{"serial", "56524C00000002"}}, 0},
        {"CheckReader", EncodableMap{{"serial", "56524C00000001"}}, noDevice},
        {"Connect", EncodableMap{{"one_only", true}}, 124},
        {"Connect", EncodableMap{{"serial", "56524C00000009"}}, noDevice},
        {"Connect", EncodableMap{{"serial", "56524C0000000"}}, badArgument},
        {"GetSN", EncodableMap{}, "56524C00000002"},
    });
    // With only device 2 left, one_only succeeds.
    rig().remove(1);
    runSteps({
        {"Connect", EncodableMap{{"one_only", true}}, 0},
        {"GetSN", EncodableMap{}, "56524C00000002"},
    });
    // With both devices removed, the list comes back empty rather than null.
    rig().remove(2);
    EXPECT_EQ(call("ListDevices"), EncodableValue(EncodableList{}));
}

// Starting a second watch makes the first one answer false. The second watch answers true once
// device 2 is removed.
TEST_F(TwoDeviceTest, AWatchAnswersOnceItsCardLeavesAndANewWatchEndsTheOldOne) {
    ASSERT_EQ(call("Connect", EncodableMap{{"serial", "56524C00000002"}}), EncodableValue(0));
    // Shared with the replies, which may come after a failed case has ended.
    const auto replaced = std::make_shared<std::promise<EncodableValue>>();
    const auto left = std::make_shared<std::promise<EncodableValue>>();
    callLater("WatchCard", [replaced](EncodableValue reply) { replaced->set_value(std::move(reply)); });
    callLater("WatchCard", [left](EncodableValue reply) { left->set_value(std::move(reply)); });
    auto replacedReply = replaced->get_future();
    // ASSERT on a one-minute wait, so a reply that never comes fails the case instead of blocking
    // in get().
    ASSERT_EQ(replacedReply.wait_for(std::chrono::minutes(1)), std::future_status::ready);
    EXPECT_EQ(replacedReply.get(), EncodableValue(false));

    rig().remove(2);
    auto leftReply = left->get_future();
    ASSERT_EQ(leftReply.wait_for(std::chrono::minutes(1)), std::future_status::ready);
    EXPECT_EQ(leftReply.get(), EncodableValue(true));
}

// CheckOneVirel answers false for two devices and for none. With exactly one device it answers
// true and leaves that device connected, as GetSN then shows.
TEST_F(TwoDeviceTest, CheckOneVirelConnectsOnlyWhenExactlyOneDeviceAnswers) {
    EXPECT_EQ(call("CheckOneVirel"), EncodableValue(false));
    rig().remove(1);
    EXPECT_EQ(call("CheckOneVirel"), EncodableValue(true));
    EXPECT_EQ(call("GetSN"), EncodableValue("56524C00000002"));
    rig().remove(2);
    EXPECT_EQ(call("CheckOneVirel"), EncodableValue(false));
    EXPECT_EQ(call("Connect"), EncodableValue(noDevice));
}

// Device 2 writes a request under the phrase "joint". Device 1 creates Alpha, turns the request
// into an invitation and encrypts a message for the group. Device 2 accepts the invitation and
// decrypts the message. Its list marks Alpha with status character 2, while a creator's list shows
// 1.
TEST_F(TwoDeviceTest, AcceptedInvitationListsTheGroupWithStatusTwoInsteadOfZero) {
    rig().remove(1);
    ASSERT_EQ(connectFirstDevice(), EncodableValue("56524C00000002"));
    const std::string request = text("CreateRequestForGroup", {{"pas_phr", "joint"}});
    // connectWithPin picks the first device found, which is device 1 again once it is back.
    rig().insert(1);
    ASSERT_EQ(connectFirstDevice(), EncodableValue("56524C00000001"));
    ASSERT_EQ(call("CreateGroup", EncodableMap{{"group_name", "Alpha"}, {"pas_phr", "joint"}}), EncodableValue(0));
    const std::string invitation = text("CreateInviteForGroup", {{"group_name", "Alpha"}, {"group_data", request}});
    const std::string message =
        text("EncryptMes", {{"mes", "for the group"}, {"pas_phr", "pp"}, {"group_name", "Alpha"}, {"mode", 3}});
    rig().remove(1);
    ASSERT_EQ(connectFirstDevice(), EncodableValue("56524C00000002"));
    EXPECT_EQ(call("AcceptInviteForGroup",
                   EncodableMap{{"group_name", "Alpha"}, {"group_data", invitation}, {"pas_phr", "joint"}}),
              EncodableValue(0));
    // After the accepted invitation, the code of the last group exchange is 0.
    EXPECT_EQ(call("GetLastErrorCode"), EncodableValue(0));
    EXPECT_EQ(call("GetGroupList"), EncodableValue(EncodableList{"\x02"
                                                                 "Alpha"}));
    EXPECT_EQ(
        call("DecryptMes", EncodableMap{{"mes", message}, {"pas_phr", "pp"}, {"group_name", "Alpha"}, {"mode", 3}}),
        EncodableValue("for the group"));
}

// Device 1 creates a group and encrypts a mode-1 message. A wrong PUK or a missing PUK exports
// nothing. Device 2 cannot read the message until device 1's export is loaded onto it.
TEST_F(TwoDeviceTest, DuplicateDataCopiesOneDeviceOntoAnother) {
    ASSERT_EQ(connectFirstDevice(), EncodableValue("56524C00000001"));
    ASSERT_EQ(call("CreateGroup", EncodableMap{{"group_name", "Alpha"}, {"pas_phr", "phrase"}}), EncodableValue(0));
    const std::string message =
        text("EncryptMes", {{"mes", "only for me"}, {"pas_phr", "pp"}, {"group_name", ""}, {"mode", 1}});
    EXPECT_EQ(call("GetDublData", EncodableMap{{"src_puk", "00000000"}}), EncodableValue(""));
    EXPECT_EQ(call("GetDublData"), EncodableValue(""));
    const std::string duplicate = text("GetDublData", {{"src_puk", puk}});
    // Each read is a fresh export: asking again gives a whole text once more.
    EXPECT_EQ(text("GetDublData", {{"src_puk", puk}}).size(), duplicate.size());

    rig().remove(1);
    ASSERT_EQ(connectFirstDevice(), EncodableValue("56524C00000002"));
    EXPECT_EQ(call("DecryptMes", EncodableMap{{"mes", message}, {"pas_phr", "pp"}, {"group_name", ""}, {"mode", 1}}),
              EncodableValue(""))
        << "another device has another DS key";
    // Data that is not a whole export is refused with the library's bad-argument code.
    EXPECT_EQ(call("SetDublData", EncodableMap{{"dst_puk", puk}, {"data", "01"}}), EncodableValue(102));
    EXPECT_EQ(call("SetDublData", EncodableMap{{"dst_puk", puk}, {"data", duplicate}}), EncodableValue(0));
    // The PIN is presented again after the import, before groups and messages are read.
    ASSERT_EQ(call("VerifyPIN", EncodableMap{{"pin", pin}}), EncodableValue(0));
    EXPECT_EQ(call("GetGroupList"), EncodableValue(EncodableList{"\x01"
                                                                 "Alpha"}));
    EXPECT_EQ(call("DecryptMes", EncodableMap{{"mes", message}, {"pas_phr", "pp"}, {"group_name", ""}, {"mode", 1}}),
              EncodableValue("only for me"));
}

}  // namespace
}  // namespace plugintest
