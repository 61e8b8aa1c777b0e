// SPDX-License-Identifier: GPL-3.0-or-later
#include <PCSC/winscard.h>
#include <PCSC/wintypes.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "card_exchange.h"
#include "pcsc_rig.h"
#include "test_secrets.h"

using namespace devicesimtest;

namespace {

// Just enough of a PC/SC client to talk to the rig's readers.
class PcscClient {
public:
    // If the context cannot be set up, the failure is recorded and the object is still built.
    // Later calls then fail on their own results.
    PcscClient() {
        EXPECT_EQ(SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &m_context), SCARD_S_SUCCESS);
    }
    // Disconnecting first resets any card still connected before the context is released.
    ~PcscClient() {
        disconnect();
        SCardReleaseContext(m_context);
    }

    // SCardListReaders is called twice: first with no buffer to learn the size, then to fill a
    // buffer of that size. The result is a multi-string of names, each ended by a NUL, with an
    // extra NUL at the end. A failed first call gives an empty list.
    std::vector<std::string> readers() {
        DWORD size = 0;
        if (SCardListReaders(m_context, nullptr, nullptr, &size) != SCARD_S_SUCCESS) {
            return {};
        }
        std::string buffer(size, '\0');
        EXPECT_EQ(SCardListReaders(m_context, nullptr, buffer.data(), &size), SCARD_S_SUCCESS);
        std::vector<std::string> names;
        // Each step skips the name just added plus its NUL, and the loop stops at a NUL where a
        // name would begin. For "A\0BC\0\0" it takes "A" at 0 and "BC" at 2, then stops at 5.
        for (size_t at = 0; at < buffer.size() && buffer[at] != '\0'; at += names.back().size() + 1) {
            names.emplace_back(buffer.c_str() + at);
        }
        return names;
    }

    // Any earlier connection is dropped first, so at most one card handle is held. Both protocols
    // are offered, and the reader's choice lands in m_protocol.
    LONG connect(const std::string& reader) {
        disconnect();
        return SCardConnect(m_context, reader.c_str(), SCARD_SHARE_SHARED, SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1,
                            &m_card, &m_protocol);
    }
    // A handle of 0 means not connected. Disconnecting with SCARD_RESET_CARD resets the card, and
    // the PIN test below relies on that.
    void disconnect() {
        if (m_card != 0) {
            SCardDisconnect(m_card, SCARD_RESET_CARD);
            m_card = 0;
        }
    }
    DWORD protocol() const { return m_protocol; }

    // The 258-byte buffer holds 256 data bytes plus the two status bytes. The answer is cleared
    // first, so a failed transmit or a reply under two bytes leaves no data and sw 0. Otherwise
    // the last two bytes form the status word, high byte first: a reply ending in 90 00 gives
    // 0x9000.
    LONG transmit(const Bytes& apdu, Answer& answer) {
        BYTE response[258];
        DWORD length = sizeof(response);
        // The protocol control header must match the negotiated protocol; anything other than T=0
        // is sent with the T=1 header.
        const SCARD_IO_REQUEST* header = m_protocol == SCARD_PROTOCOL_T0 ? SCARD_PCI_T0 : SCARD_PCI_T1;
        const LONG result =
            SCardTransmit(m_card, header, apdu.data(), static_cast<DWORD>(apdu.size()), nullptr, response, &length);
        answer = {};
        if (result == SCARD_S_SUCCESS && length >= 2) {
            answer.data.assign(response, response + length - 2);
            answer.sw = static_cast<uint16_t>(response[length - 2] << 8 | response[length - 1]);
        }
        return result;
    }
    // A failed transmit is recorded along with the APDU in hex, and the cleared answer is
    // returned.
    Answer send(const Bytes& apdu) {
        Answer answer;
        EXPECT_EQ(transmit(apdu, answer), SCARD_S_SUCCESS) << hexText(apdu);
        return answer;
    }
    Answer send(std::string_view apduHex) { return send(hex(apduHex)); }

    // With SCARD_STATE_UNAWARE as the known state and a timeout of 0, the call returns at once. It
    // reports the reader's present state in dwEventState instead of waiting for a change.
    DWORD readerState(const std::string& reader) {
        SCARD_READERSTATE state{};
        state.szReader = reader.c_str();
        state.dwCurrentState = SCARD_STATE_UNAWARE;
        EXPECT_EQ(SCardGetStatusChange(m_context, 0, &state, 1), SCARD_S_SUCCESS);
        return state.dwEventState;
    }

private:
    SCARDCONTEXT m_context = 0;
    SCARDHANDLE m_card = 0;
    DWORD m_protocol = 0;
};

// Every fresh connection sends this fixed APDU first to select the application.
constexpr std::string_view kSelectApplication = "00 A4 04 0C 0A 564952454C5F50534348";

class TwoDeviceRig : public testsupport::PcscRigTest {
protected:
    // Two readers and two devices, with no extra arguments for the rig.
    testsupport::RigOptions rigOptions() const override { return {2, 2, {}}; }
};

// Reader k must hold device k. After selection, the command 80 FE 06 00 07 returns seven bytes
// equal to testSerial(k). T=1 is the protocol chosen when both are offered.
TEST_F(TwoDeviceRig, BothCardsAreListedAndAnswerWithTheirOwnSerialNumbers) {
    PcscClient client;
    const std::vector<std::string> readers = client.readers();
    ASSERT_EQ(readers, rig().readerNames());
    for (unsigned k = 1; k <= 2; ++k) {
        ASSERT_EQ(client.connect(readers[k - 1]), SCARD_S_SUCCESS);
        EXPECT_EQ(client.protocol(), static_cast<DWORD>(SCARD_PROTOCOL_T1));
        EXPECT_EQ(client.send(kSelectApplication).sw, 0x9000);
        const auto serial = testsupport::testSerial(k);
        EXPECT_EQ(client.send("80 FE 06 00 07").data, Bytes(serial.begin(), serial.end()));
    }
}

TEST_F(TwoDeviceRig, DisconnectWithResetClearsThePin) {
    PcscClient client;
    ASSERT_EQ(client.connect(rig().readerNames()[0]), SCARD_S_SUCCESS);
    client.send(kSelectApplication);
    EXPECT_EQ(client.send(withLc("00 20 00 05", textBytes(testsupport::kPin))).sw, 0x9000);
    // A VERIFY of reference 0x05 with no data only asks for the state. It answers 0x9000 while the
    // PIN stands, and after the reset it reports three tries left.
    EXPECT_EQ(client.send("00 20 00 05 00").sw, 0x9000);
    client.disconnect();
    ASSERT_EQ(client.connect(rig().readerNames()[0]), SCARD_S_SUCCESS);
    client.send(kSelectApplication);
    EXPECT_EQ(client.send("00 20 00 05 00").sw, 0x63C3);
}

// Removing device 1 breaks the open connection, empties its reader and leaves reader 2's card
// present. After the reinsert the reader shows a card again and can be connected and selected.
TEST_F(TwoDeviceRig, RemovedCardDisappearsAndComesBack) {
    PcscClient client;
    const std::string reader = rig().readerNames()[0];
    ASSERT_EQ(client.connect(reader), SCARD_S_SUCCESS);
    rig().remove(1);
    Answer answer;
    EXPECT_NE(client.transmit(hex(kSelectApplication), answer), SCARD_S_SUCCESS);
    EXPECT_EQ(client.readerState(reader) & SCARD_STATE_EMPTY, static_cast<DWORD>(SCARD_STATE_EMPTY));
    EXPECT_NE(client.connect(reader), SCARD_S_SUCCESS);
    EXPECT_EQ(client.readerState(rig().readerNames()[1]) & SCARD_STATE_PRESENT, static_cast<DWORD>(SCARD_STATE_PRESENT))
        << "the other card stays";

    rig().insert(1);
    EXPECT_EQ(client.readerState(reader) & SCARD_STATE_PRESENT, static_cast<DWORD>(SCARD_STATE_PRESENT));
    ASSERT_EQ(client.connect(reader), SCARD_S_SUCCESS);
    EXPECT_EQ(client.send(kSelectApplication).sw, 0x9000);
}

TEST_F(TwoDeviceRig, CardStateSurvivesARestartOfTheDevice) {
    PcscClient client;
    const std::string reader = rig().readerNames()[0];
    ASSERT_EQ(client.connect(reader), SCARD_S_SUCCESS);
    client.send(kSelectApplication);
    // A wrong eight-byte value for reference 0x07, which starts at five tries in the secret tests,
    // leaves four. The empty VERIFY after the restart still answers 0x63C4, so the counter was
    // kept across the restart.
    EXPECT_EQ(client.send("00 20 00 07 08 30 30 30 30 30 30 30 30").sw, 0x63C4);
    client.disconnect();
    rig().restart(1);
    ASSERT_EQ(client.connect(reader), SCARD_S_SUCCESS);
    client.send(kSelectApplication);
    EXPECT_EQ(client.send("00 20 00 07 00").sw, 0x63C4);
}

// The first `devices` readers each hold one device, and any readers after them stay empty.
struct Layout {
    unsigned readers;
    unsigned devices;
};

// GoogleTest calls PrintTo to show a parameter in failure messages, instead of dumping its raw
// bytes.
void PrintTo(const Layout& layout, std::ostream* out) {
    *out << layout.readers << " readers, " << layout.devices << " devices";
}

// Layouts past the first vpcd entry: each entry serves two readers, so these reach the later entries.
class LayoutRig : public testsupport::PcscRigTest, public ::testing::WithParamInterface<Layout> {
protected:
    // Both counts come from the current test parameter; no extra rig arguments are passed.
    testsupport::RigOptions rigOptions() const override { return {GetParam().readers, GetParam().devices, {}}; }

    // Because of the ASSERT, a failed connect returns from this helper only. The final disconnect
    // leaves the client unconnected for the next reader.
    void expectOwnCard(PcscClient& client, unsigned k) {
        ASSERT_EQ(client.connect(rig().readerNames()[k - 1]), SCARD_S_SUCCESS) << "reader " << k;
        EXPECT_EQ(client.send(kSelectApplication).sw, 0x9000);
        const auto serial = testsupport::testSerial(k);
        EXPECT_EQ(client.send("80 FE 06 00 07").data, Bytes(serial.begin(), serial.end())) << "reader " << k;
        client.disconnect();
    }
};

TEST_P(LayoutRig, EveryReaderHoldsItsOwnDeviceAndTheRestAreEmpty) {
    const Layout layout = GetParam();
    ASSERT_EQ(rig().readerNames().size(), layout.readers);
    // The rig exposes one port per reader.
    ASSERT_EQ(rig().ports().size(), layout.readers);
    PcscClient client;
    const std::vector<std::string> listed = client.readers();
    for (unsigned k = 1; k <= layout.readers; ++k) {
        const std::string& reader = rig().readerNames()[k - 1];
        ASSERT_NE(std::find(listed.begin(), listed.end(), reader), listed.end()) << reader;
        if (k <= layout.devices) {
            expectOwnCard(client, k);
        } else {
            // A reader with no device must report SCARD_STATE_EMPTY.
            EXPECT_EQ(client.readerState(reader) & SCARD_STATE_EMPTY, static_cast<DWORD>(SCARD_STATE_EMPTY)) << reader;
        }
    }
}

// The highest-numbered device is removed. Its reader empties while every lower reader keeps its
// card. After the reinsert and again after a restart, that reader still answers with its own
// serial.
TEST_P(LayoutRig, LastDeviceLeavesAndReturnsAloneWithOthersInPlace) {
    const unsigned last = GetParam().devices;
    const std::string reader = rig().readerNames()[last - 1];
    PcscClient client;
    rig().remove(last);
    EXPECT_EQ(client.readerState(reader) & SCARD_STATE_EMPTY, static_cast<DWORD>(SCARD_STATE_EMPTY));
    for (unsigned k = 1; k < last; ++k) {
        EXPECT_EQ(client.readerState(rig().readerNames()[k - 1]) & SCARD_STATE_PRESENT,
                  static_cast<DWORD>(SCARD_STATE_PRESENT))
            << "reader " << k;
    }
    rig().insert(last);
    expectOwnCard(client, last);
    rig().restart(last);
    expectOwnCard(client, last);
}

// The name generator turns Layout{4, 3} into "4Readers3Devices". GoogleTest needs test names that
// are unique and made of letters, digits and underscores, so each layout may appear only once.
INSTANTIATE_TEST_SUITE_P(Layouts, LayoutRig, ::testing::Values(Layout{3, 3}, Layout{4, 3}, Layout{8, 8}),
                         [](const ::testing::TestParamInfo<Layout>& info) {
                             return std::to_string(info.param.readers) + "Readers" +
                                    std::to_string(info.param.devices) + "Devices";
                         });

class T0Rig : public testsupport::PcscRigTest {
protected:
    // Two readers but only one device, and the rig is started with "--protocol t0".
    testsupport::RigOptions rigOptions() const override { return {2, 1, {"--protocol", "t0"}}; }
};

TEST_F(T0Rig, FollowUpStatusWordsReachTheClientThroughTheDaemon) {
    PcscClient client;
    ASSERT_EQ(client.connect(rig().readerNames()[0]), SCARD_S_SUCCESS);
    EXPECT_EQ(client.protocol(), static_cast<DWORD>(SCARD_PROTOCOL_T0));
    EXPECT_EQ(client.send(kSelectApplication).sw, 0x9000);
    // On T=0 a wrong Le gets 0x6C07, which gives the right length. Resending with Le 07 then
    // brings the seven serial bytes.
    EXPECT_EQ(client.send("80 FE 06 00 00").sw, 0x6C07);
    EXPECT_EQ(client.send("80 FE 06 00 07").data, hex("56 52 4C 00 00 00 01"));
    EXPECT_EQ(client.send(withLc("00 20 00 05", textBytes(testsupport::kPin))).sw, 0x9000);
    EXPECT_EQ(client.send("00 22 C1 B8 06 83 01 0B 8C 01 03").sw, 0x9000);
    // Here 0x6C24 gives 0x24 = 36 as the length. The resend with Le 0x24 returns exactly 36 bytes.
    EXPECT_EQ(client.send("80 36 01 01 00").sw, 0x6C24) << "INIT ENCRYPT with an empty pass phrase";
    EXPECT_EQ(client.send("80 36 01 01 24").data.size(), 36u);
    // A command that carries data gets its 36 bytes over T=0 only through 0x6124 and a following
    // GET RESPONSE (00 C0) with Le 0x24.
    const Answer pending = client.send("80 36 01 01 01 41");
    EXPECT_EQ(pending.sw, 0x6124);
    const Answer header = client.send("00 C0 00 00 24");
    EXPECT_EQ(header.sw, 0x9000);
    EXPECT_EQ(header.data.size(), 36u);
}

}  // namespace
