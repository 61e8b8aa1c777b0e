// SPDX-License-Identifier: GPL-3.0-or-later
// The library over the real PC/SC path: a private pcscd with vpcd readers and virtual devices.

#include <PCSC/winscard.h>
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "card_session.h"
#include "lib_result.h"
#include "pcsc_rig.h"
#include "reader.h"
#include "scripted_card.h"
#include "test_secrets.h"
#include "virel_card.h"

namespace virel::card::test {
namespace {

// Serial numbers the rig's first and second virtual devices report. Tests compare them with GetSN
// output, and ConnectToVirelBySN accepts them even in lower case.
constexpr char FirstSerial[] = "56524C00000001";
constexpr char SecondSerial[] = "56524C00000002";

// The buffer holds 14 characters plus the terminating zero. The EXPECT records a failing GetSN
// without stopping the test, and the text returned ends at the first zero.
std::string serialNumber() {
    char serial[15] = {};
    EXPECT_EQ(GetSN(serial), 0u);
    return serial;
}

// Returns a fresh std::string on every call, so pin().c_str() stays valid only until the end of
// the call expression it appears in.
std::string pin() { return std::string(testsupport::kPin); }

// Every test case in this file runs through this fixture. The admin code is exported before the
// base SetUp runs.
class RigTest : public testsupport::PcscRigTest {
protected:
    void SetUp() override {
        testsupport::exportAdminCode();
        PcscRigTest::SetUp();
    }
    // Gives back the connections and the transaction the case held, as the end of its process did.
    void TearDown() override { cardSession() = {}; }
};

using OneDeviceTest = RigTest;

// ListReaders fills the buffer with names, each ended by a zero, and the list is closed by an
// empty name.
TEST_F(OneDeviceTest, ListsTheReadersAndConnectsTheDevice) {
    ASSERT_EQ(OpenReaderContext(nullptr, nullptr), 0u);
    std::vector<char> names(1024, '\0');
    uint32_t size = static_cast<uint32_t>(names.size());
    ASSERT_EQ(ListReaders(names.data(), &size), 0u);
    std::vector<std::string> listed;
    // Each step jumps past the name just read and its zero. For "A\0BC\0\0" with size 6: "A" is
    // read at 0 and "BC" at 2, and the walk stops at 5 on the empty name.
    for (size_t at = 0; at < size && names[at] != '\0'; at += listed.back().size() + 1) {
        listed.emplace_back(&names[at]);
    }
    EXPECT_EQ(listed, rig().readerNames());
    ASSERT_EQ(CloseReaderContext(nullptr, nullptr), 0u);

    // A second argument of 1 asks for exactly one device. TwoDeviceTest shows it refused with
    // SeveralDevices when two are present, while 0 takes the first listed.
    ASSERT_EQ(ConnectToVirel(nullptr, 0), 0u);
    EXPECT_EQ(serialNumber(), FirstSerial);
    EXPECT_EQ(IsCurrentReader(firstReader(), rig().readerNames()[0].c_str()), 1);
    uint32_t version = 0;
    ASSERT_EQ(GetCardVer(&version), 0u);
    EXPECT_EQ(version, 18u);
    ASSERT_EQ(ConnectToVirel(nullptr, 1), 0u) << "exactly one device is present";
    EXPECT_EQ(serialNumber(), FirstSerial);
    EXPECT_EQ(ConnectToSecondVirel(), code::NoDevice) << "the first device is not its own second";
}

// The PIN is presented once, then the same connect is repeated 500 times. Any connect that begins
// to fail after many earlier ones stops the test at its index.
TEST_F(OneDeviceTest, ManyReconnectsKeepWorkingAndNoneKeepsThePinPresented) {
    ASSERT_EQ(ConnectToVirel(nullptr, 0), 0u);
    ASSERT_EQ(VerifyPIN(pin().c_str(), 0), 0u);
    for (int connect = 0; connect < 500; ++connect) {
        ASSERT_EQ(ConnectToVirel(nullptr, 0), 0u) << "connect " << connect;
    }
    // A VERIFY with no PIN only asks whether the PIN stands presented. The result here means it
    // does not, because a later connect reset the card.
    EXPECT_EQ(VerifyPIN(nullptr, 0), code::WrongSecretBase + 3) << "the connection that verified it reset the card";
    EXPECT_EQ(serialNumber(), FirstSerial);
}

// Rig devices are numbered from 1, so device 1 sits in readerNames()[0].
TEST_F(OneDeviceTest, RemovedCardFailsCleanlyAndReconnectsAfterInsertion) {
    ASSERT_EQ(ConnectToVirel(nullptr, 0), 0u);
    ASSERT_EQ(VerifyPIN(pin().c_str(), 0), 0u);
    rig().remove(1);
    char serial[15];
    EXPECT_EQ(GetSN(serial), code::Communication);
    EXPECT_EQ(VerifyPIN(pin().c_str(), 0), code::Communication);
    // After removal the current-reader check reports an error. While the card is out, every new
    // connect finds no device.
    EXPECT_NE(CheckCurrentReader(), 0u);
    EXPECT_EQ(ConnectToVirel(nullptr, 0), code::NoDevice);
    // Once the card is put back, a plain connect works again with no other cleanup step.
    rig().insert(1);
    ASSERT_EQ(ConnectToVirel(nullptr, 0), 0u);
    EXPECT_EQ(serialNumber(), FirstSerial);
}

// Another program on the same reader, speaking PC/SC directly.
class OtherProgram {
public:
    // The context and connection are opened on this program's own handle. A failure is recorded
    // with EXPECT, so the object is still built and later calls report the PC/SC error.
    explicit OtherProgram(const std::string& readerName, DWORD shareMode = SCARD_SHARE_SHARED) {
        EXPECT_EQ(SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &m_context), SCARD_S_SUCCESS);
        EXPECT_EQ(SCardConnect(m_context, readerName.c_str(), shareMode, SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1, &m_card,
                               &m_protocol),
                  SCARD_S_SUCCESS);
    }
    // SCARD_LEAVE_CARD disconnects without resetting, so the card state seen by the library under
    // test is not changed by this object's end.
    ~OtherProgram() {
        SCardDisconnect(m_card, SCARD_LEAVE_CARD);
        SCardReleaseContext(m_context);
    }
    // The transaction is never ended explicitly. It lasts until the destructor disconnects, so
    // other handles' commands wait for that whole time.
    LONG lock() { return SCardBeginTransaction(m_card); }
    // After the card was reset under this handle, PC/SC answers SCARD_W_RESET_CARD until the
    // handle reconnects. Leaving the card as it is makes the handle usable again without a further
    // reset.
    LONG reconnect() {
        return SCardReconnect(m_card, SCARD_SHARE_SHARED, SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1, SCARD_LEAVE_CARD,
                              &m_protocol);
    }
    // SCARD_RESET_CARD resets the card itself, so the reset is seen by every other connection to
    // it, including the library's.
    LONG resetCard() {
        return SCardReconnect(m_card, SCARD_SHARE_SHARED, SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1, SCARD_RESET_CARD,
                              &m_protocol);
    }
    // The status word of SELECT application and then a VERIFY of the PIN: an empty one asks whether it stands
    // presented.
    uint16_t pinStatus(const std::string& pin = {}) {
        // SELECT by name: CLA 00, INS A4, P1 04, P2 00, then Lc 0A and the ten name bytes.
        static constexpr std::array<uint8_t, 15> select = {0x00, 0xA4, 0x04, 0x00, 0x0A, 'V', 'I', 'R',
                                                           'E',  'L',  '_',  'P',  'S',  'C', 'H'};
        // VERIFY with P2 05. Without data it is a bare four-byte header, which the card answers
        // with the PIN's state instead of checking a PIN.
        std::vector<uint8_t> verify = {0x00, 0x20, 0x00, 0x05};
        if (!pin.empty()) {
            // The length byte is the PIN's byte count, followed by the PIN's bytes.
            verify.push_back(static_cast<uint8_t>(pin.size()));
            verify.insert(verify.end(), pin.begin(), pin.end());
        }
        // 0 is never a status word a card returns, so it marks a failed transmit; lastResult()
        // tells the PC/SC reason.
        if (!send(select.data(), select.size())) {
            return 0;
        }
        // The status word returned is the VERIFY's; a successful SELECT only makes the VERIFY
        // reach the application.
        return send(verify.data(), verify.size()) ? m_statusWord : 0;
    }
    LONG lastResult() const { return m_result; }

private:
    // Transmits on the protocol negotiated at connect and stores the trailing status word. It
    // returns false on a PC/SC error or a reply too short to carry one.
    bool send(const uint8_t* apdu, size_t length) {
        // The buffer holds 256 data bytes plus the two status bytes.
        std::array<uint8_t, 258> reply{};
        DWORD replyLength = reply.size();
        m_result = SCardTransmit(m_card, m_protocol == SCARD_PROTOCOL_T0 ? SCARD_PCI_T0 : SCARD_PCI_T1, apdu,
                                 static_cast<DWORD>(length), nullptr, reply.data(), &replyLength);
        if (m_result != SCARD_S_SUCCESS || replyLength < 2) {
            return false;
        }
        // SW1 becomes the high byte: a reply ending 63 C3 gives 0x63C3.
        m_statusWord = static_cast<uint16_t>(reply[replyLength - 2] << 8 | reply[replyLength - 1]);
        return true;
    }

    SCARDCONTEXT m_context = 0;
    SCARDHANDLE m_card = 0;
    DWORD m_protocol = 0;
    // The result of the latest SCardTransmit, read through lastResult().
    LONG m_result = SCARD_S_SUCCESS;
    // The status word of the latest transmit that returned one.
    uint16_t m_statusWord = 0;
};

// The other program connects first, and only then is our PIN presented.
TEST_F(OneDeviceTest, OurVerifiedPinServesNoOtherProgram) {
    ASSERT_EQ(ConnectToVirel(nullptr, 0), 0u);
    OtherProgram other(rig().readerNames()[0]);
    ASSERT_EQ(VerifyPIN(pin().c_str(), 0), 0u);
    // Runs on its own thread, because the other program's transmit blocks for as long as our
    // presented PIN keeps the token locked.
    auto asked = std::async(std::launch::async, [&other] { return other.pinStatus(); });
    EXPECT_EQ(asked.wait_for(std::chrono::milliseconds(500)), std::future_status::timeout)
        << "the other program waits while our PIN stands presented";
    char serial[15];
    EXPECT_EQ(GetSN(serial), 0u) << "our own commands go on";
    // Releasing resets the card. The other program's blocked transmit then returns with
    // SCARD_W_RESET_CARD, so pinStatus gives 0.
    ASSERT_EQ(ReleaseVirel(), 0u);
    EXPECT_EQ(asked.get(), 0) << "the card was reset under the other program";
    EXPECT_EQ(other.lastResult(), SCARD_W_RESET_CARD);
    // Without this reconnect every further transmit on the other handle would keep reporting the
    // reset.
    ASSERT_EQ(other.reconnect(), SCARD_S_SUCCESS);
    EXPECT_EQ(other.pinStatus(), 0x63C3) << "the PIN is not presented for anyone after we are done";
    EXPECT_EQ(VerifyPIN(nullptr, 0), code::WrongSecretBase + 3) << "nor for us: the next operation presents it again";
    EXPECT_EQ(GetSN(serial), 0u) << "the connection stays";
}

// The other program's transaction stays open for the whole test.
TEST_F(OneDeviceTest, AnotherProgramHoldingTheDeviceGivesBusyAfterTheWait) {
    ASSERT_EQ(ConnectToVirel(nullptr, 0), 0u);
    OtherProgram other(rig().readerNames()[0]);
    ASSERT_EQ(other.lock(), SCARD_S_SUCCESS);
    const auto started = std::chrono::steady_clock::now();
    char serial[15];
    EXPECT_EQ(GetSN(serial), code::DeviceBusy);
    // DeviceBusy comes only after the library has waited at least BusyWait for the lock to end.
    EXPECT_GE(std::chrono::steady_clock::now() - started, BusyWait);
    // The busy error comes with its own user message, read through GetError.
    EXPECT_EQ(errorText(), "ВИРЕЛ занят другой программой. Закройте её и повторите операцию.");
    EXPECT_EQ(ConnectToVirel(nullptr, 0), code::DeviceBusy) << "pcscd holds a connect back while the lock lasts";
}

TEST_F(OneDeviceTest, ALiveConnectionStaysUsableUntilItsCardLeaves) {
    ASSERT_EQ(ConnectToVirel(nullptr, 0), 0u);
    // 0 means success here, as for the other library calls.
    EXPECT_EQ(IsCardPowered(firstReader()), 0u) << "pcscd reports present, powered and negotiable together";
    EXPECT_EQ(CheckCurrentReader(), 0u);
    OtherProgram other(rig().readerNames()[0]);
    // A reset through another handle leaves our connection in place, and the library keeps using
    // it without a new connect.
    ASSERT_EQ(other.resetCard(), SCARD_S_SUCCESS);
    EXPECT_EQ(CheckCurrentReader(), 0u) << "a reset card is still the card we connected";
    EXPECT_EQ(serialNumber(), FirstSerial);
    rig().remove(1);
    // Once the card is out, the check fails and keeps failing even after the card comes back.
    EXPECT_NE(CheckCurrentReader(), 0u);
    rig().insert(1);
    EXPECT_NE(CheckCurrentReader(), 0u) << "the card put back is another connection's business";
}

// An exclusive connection by another program blocks any shared connection, so connecting reports
// the device busy instead of absent.
TEST_F(OneDeviceTest, ExclusiveUseByAnotherProgramIsBusy) {
    OtherProgram other(rig().readerNames()[0], SCARD_SHARE_EXCLUSIVE);
    EXPECT_EQ(ConnectToVirel(nullptr, 0), code::DeviceBusy);
}

// The card pulled out in the middle of each APDU of a connection as the application makes it, the first and again
// while our verified PIN keeps the token locked: the step under way fails as a lost card, and once the card is back a
// new connection finds it (nothing of ours is left waiting on it).
TEST_F(OneDeviceTest, ACardPulledOutAtAnyStepOfAConnectionGivesALostCard) {
    // name labels failures, run makes one library call, and whenLost is the result expected if the
    // card vanishes during that call. Connects expect NoDevice; the other steps expect
    // Communication.
    struct Step {
        const char* name;
        std::function<LibResult()> run;
        LibResult whenLost;
    };
    // These outputs are captured by reference and outlive every round of the loop below.
    char serial[15] = {};
    uint32_t version = 0;
    uint8_t pukFlag = 0;
    const std::vector<Step> steps = {
        {"connect", [] { return ConnectToVirelBySN(""); }, code::NoDevice},
        {"serial number", [&serial] { return GetSN(serial); }, code::Communication},
        {"version", [&version] { return GetCardVer(&version); }, code::Communication},
        {"PUK flag", [&pukFlag] { return GetPUKFlag(&pukFlag); }, code::Communication},
        {"PIN", [] { return VerifyPIN(pin().c_str(), 0); }, code::Communication},
        {"reconnect by serial", [] { return ConnectToVirelBySN(FirstSerial); }, code::NoDevice},
        {"serial number again", [&serial] { return GetSN(serial); }, code::Communication},
        {"PIN still presented", [] { return VerifyPIN(nullptr, 0); }, code::Communication},
        {"reconnect", [] { return ConnectToVirel(nullptr, 0); }, code::NoDevice},
        {"version again", [&version] { return GetCardVer(&version); }, code::Communication},
    };
    // The step that failed first and its result; steps.size() when all succeeded.
    const auto runSteps = [&steps] {
        // Stops at the first step whose result is not Ok and returns its index with that result.
        for (size_t step = 0; step < steps.size(); ++step) {
            if (const LibResult result = steps[step].run(); result != code::Ok) {
                return std::make_pair(step, result);
            }
        }
        return std::make_pair(steps.size(), code::Ok);
    };
    // Round n makes device 1 stall on the n-th APDU after its reset, so each APDU the steps send
    // is interrupted once. The loop ends in the round whose number exceeds the APDUs the whole
    // sequence sends.
    for (unsigned held = 1;; ++held) {
        SCOPED_TRACE(testing::Message() << "card pulled out at APDU " << held);
        // Clears what the previous round's connection left in the session, as TearDown does.
        cardSession() = {};
        rig().reset(1, {"--hold-apdu", std::to_string(held)});
        auto connection = std::async(std::launch::async, runSteps);
        // Polls every 20 ms until either the steps finish or the device reports it is stalling on
        // the chosen APDU.
        while (connection.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready && !rig().holding(1)) {
        }
        // The device never stalled, so the steps sent fewer APDUs than held, and all of them must
        // have succeeded.
        if (!rig().holding(1)) {
            ASSERT_EQ(connection.get().first, steps.size());
            // Every step sends at least one APDU, so held must be larger than the step count when
            // the steps run out of APDUs.
            EXPECT_GT(held, steps.size()) << "the steps send an APDU each at least";
            break;
        }
        // The card is removed while its APDU is still unanswered, which is the moment the test is
        // about.
        rig().remove(1);
        // A two-minute limit turns a library call that would hang forever into a test failure.
        ASSERT_EQ(connection.wait_for(std::chrono::minutes(2)), std::future_status::ready);
        const auto [step, result] = connection.get();
        ASSERT_LT(step, steps.size());
        EXPECT_EQ(result, steps[step].whenLost) << steps[step].name;
        if (result == code::Communication) {
            EXPECT_EQ(errorText(), "Связь с ВИРЕЛ прервалась. Подключите устройство и повторите операцию.");
        }
        rig().insert(1);
        // A new connect succeeds after reinsertion, so nothing from the interrupted step still
        // waits on the card.
        EXPECT_EQ(ConnectToVirel(nullptr, 0), code::Ok) << "after " << steps[step].name;
    }
}

class NoDeviceTest : public RigTest {
protected:
    // Options with no device present, so every way of connecting must report NoDevice.
    testsupport::RigOptions rigOptions() const override { return {2, 0, {}}; }
};

TEST_F(NoDeviceTest, ConnectFindsNoDevice) {
    EXPECT_EQ(ConnectToVirel(nullptr, 0), code::NoDevice);
    EXPECT_EQ(ConnectToVirel(nullptr, 1), code::NoDevice);
    EXPECT_EQ(ConnectToSecondVirel(), code::NoDevice);
}

class TwoDeviceTest : public RigTest {
protected:
    // Two readers, with a device in each.
    testsupport::RigOptions rigOptions() const override { return {2, 2, {}}; }
};

TEST_F(TwoDeviceTest, FirstListedIsTakenAndExactlyOneIsRefused) {
    // Asking for exactly one device is refused while two are present. A plain connect takes the
    // first listed.
    EXPECT_EQ(ConnectToVirel(nullptr, 1), code::SeveralDevices);
    ASSERT_EQ(ConnectToVirel(nullptr, 0), 0u);
    EXPECT_EQ(serialNumber(), FirstSerial);
    ASSERT_EQ(ConnectToSecondVirel(), 0u);
    // The second device's connection is kept in the session's own secondReader, separate from the
    // first.
    EXPECT_EQ(IsCurrentReader(cardSession().secondReader.get(), rig().readerNames()[1].c_str()), 1);
    uint32_t size = 0;
    uint32_t policy = 0;
    ASSERT_EQ(GetNoteInf(&size, &policy, 0, 1), 0u) << "the second device's own version decides";
    EXPECT_EQ(size, 65280u);

    rig().remove(1);  // now only the second reader answers
    // With device 1 removed, the second device is the only one listed, so both connect modes take
    // it.
    ASSERT_EQ(ConnectToVirel(nullptr, 0), 0u);
    EXPECT_EQ(serialNumber(), SecondSerial);
    ASSERT_EQ(ConnectToVirel(nullptr, 1), 0u);
    EXPECT_EQ(serialNumber(), SecondSerial);
}

TEST_F(TwoDeviceTest, ASerialNumberConnectsOnlyItsDeviceAndTheWalkResetsNoOther) {
    // The other program presents the PIN on device 1. The empty VERIFY later answers 0x9000 only
    // while it stays presented.
    OtherProgram other(rig().readerNames()[0]);
    ASSERT_EQ(other.pinStatus(pin()), 0x9000);
    // Lower-case hex is accepted for the serial. Finding the right device means reading device 1's
    // serial along the way.
    ASSERT_EQ(ConnectToVirelBySN("56524c00000002"), 0u);
    EXPECT_EQ(serialNumber(), SecondSerial);
    EXPECT_EQ(other.pinStatus(), 0x9000) << "the first device was looked into, not reset";

    ASSERT_EQ(VerifyPIN(pin().c_str(), 0), 0u);
    // Connecting again to the device already connected keeps that connection, so the presented PIN
    // survives.
    ASSERT_EQ(ConnectToVirelBySN(SecondSerial), 0u);
    EXPECT_EQ(VerifyPIN(nullptr, 0), 0u) << "the live connection to that device was kept";
    ASSERT_EQ(ReleaseVirel(), 0u);

    // Without a serial, two devices are ambiguous.
    EXPECT_EQ(ConnectToVirelBySN(nullptr), code::SeveralDevices);
    EXPECT_EQ(ConnectToVirelBySN("56524C00000009"), code::NoDevice);
    // 'G' is not a hex digit, and the next serial has 15 characters, one more than a serial has,
    // so both are rejected before any device is asked.
    EXPECT_EQ(ConnectToVirelBySN("56524C0000000G"), code::BadArgument);
    EXPECT_EQ(ConnectToVirelBySN("56524C000000021"), code::BadArgument);
    EXPECT_EQ(serialNumber(), SecondSerial) << "a failed connect keeps the device connected";

    rig().remove(2);
    ASSERT_EQ(ConnectToVirelBySN(""), 0u) << "the only device attached";
    EXPECT_EQ(serialNumber(), FirstSerial);
}

// The transaction on reader 0 hides what that reader holds.
TEST_F(TwoDeviceTest, TheOnlyDeviceIsNotTakenWhileAnotherProgramHoldsAReader) {
    OtherProgram other(rig().readerNames()[0]);
    ASSERT_EQ(other.lock(), SCARD_S_SUCCESS);
    // Without knowing whether that reader holds a device, the library cannot tell that only one is
    // attached, so it reports busy instead of connecting.
    EXPECT_EQ(ConnectToVirelBySN(nullptr), code::DeviceBusy) << "the held reader may hold a second device";
}

TEST_F(TwoDeviceTest, TheListNamesEveryDeviceWithItsReaderWithoutResettingIt) {
    ASSERT_EQ(ConnectToVirel(nullptr, 0), 0u);
    ASSERT_EQ(VerifyPIN(pin().c_str(), 0), 0u);
    uint32_t size = 0;
    // A null buffer asks only for the size, which includes the terminating zero removed by
    // pop_back.
    ASSERT_EQ(ListVirels(nullptr, &size), 0u);
    std::string listed(size, '\0');
    ASSERT_EQ(ListVirels(listed.data(), &size), 0u);
    listed.pop_back();
    // One line per device: serial, version and reader name separated by spaces, each line ended by
    // a newline.
    EXPECT_EQ(listed, std::string(FirstSerial) + " 18 " + rig().readerNames()[0] + "\n" + SecondSerial + " 18 " +
                          rig().readerNames()[1] + "\n");
    EXPECT_EQ(VerifyPIN(nullptr, 0), 0u) << "our own device was asked through our connection";
    // One byte short, which is the terminator's room, is already refused.
    uint32_t tooSmall = size - 1;
    EXPECT_EQ(ListVirels(listed.data(), &tooSmall), code::OutputTooSmall);

    rig().remove(1);
    rig().remove(2);
    ASSERT_EQ(ListVirels(listed.data(), &size), 0u);
    // With no device, the list is the empty text, so size 1 is just the terminator.
    EXPECT_EQ(size, 1u) << "no device: the empty text";
}

TEST_F(TwoDeviceTest, DirectCopyGivesTheSecondDeviceTheFirstOnesDsKey) {
    ASSERT_EQ(ConnectToVirel(nullptr, 0), 0u);
    ASSERT_EQ(VerifyPIN(pin().c_str(), 0), 0u);
    uint32_t size = 0;
    // The size query with a null output comes first, then the real call with a buffer of that
    // size.
    ASSERT_EQ(EncryptMes("копия", nullptr, &size, 1, "фраза", ""), 0u);
    std::string cipher(size, '\0');
    ASSERT_EQ(EncryptMes("копия", cipher.data(), &size, 1, "фраза", ""), 0u);
    ASSERT_EQ(ConnectToSecondVirel(), 0u);
    const std::string puk(testsupport::kPuk);
    // The same PUK string is passed for both parameters, with the second device as the session's
    // second connection.
    ASSERT_EQ(MakeDublCard(puk.c_str(), puk.c_str()), 0u);

    rig().remove(1);
    ASSERT_EQ(ConnectToVirel(nullptr, 0), 0u);
    EXPECT_EQ(serialNumber(), SecondSerial);
    ASSERT_EQ(VerifyPIN(pin().c_str(), 0), 0u);
    // The UTF-8 of the plaintext is 10 bytes, so 32 leaves room for the terminator.
    char plain[32];
    size = sizeof plain;
    ASSERT_EQ(DecryptMes(cipher.c_str(), plain, &size, 1, "фраза", ""), 0u);
    EXPECT_STREQ(plain, "копия");
}

class T0DeviceTest : public RigTest {
protected:
    testsupport::RigOptions rigOptions() const override { return {2, 1, {"--protocol", "t0"}}; }
};

// Runs on the T=0 protocol, where the card states a data length and the library must use it.
// GetGroupList's size query after the PIN still works there.
TEST_F(T0DeviceTest, SerialNumberIsFetchedWithTheLengthTheCardAsksFor) {
    ASSERT_EQ(ConnectToVirel(nullptr, 0), 0u);
    EXPECT_EQ(IsReaderProtocolT0(firstReader()), 1);
    EXPECT_EQ(serialNumber(), FirstSerial);
    ASSERT_EQ(VerifyPIN(pin().c_str(), 0), 0u);
    uint32_t size = 0;
    ASSERT_EQ(GetGroupList(nullptr, &size), 0u);
}

}  // namespace
}  // namespace virel::card::test
