// The library over the real PC/SC path: a private pcscd with vpcd readers and virtual devices.

#include <PCSC/winscard.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "card_session.h"
#include "lib_result.h"
#include "pcsc_rig.h"
#include "test_secrets.h"
#include "virel_card.h"

namespace virel::card::test {
namespace {

constexpr char FirstSerial[] = "56524C00000001";
constexpr char SecondSerial[] = "56524C00000002";

std::string serialNumber() {
    char serial[15] = {};
    EXPECT_EQ(GetSN(serial), 0u);
    return serial;
}

std::string pin() { return std::string(testsupport::kPin); }

class RigTest : public testsupport::PcscRigTest {
protected:
    void SetUp() override {
        testsupport::exportAdminCode();
        PcscRigTest::SetUp();
    }
};

using OneDeviceTest = RigTest;

TEST_F(OneDeviceTest, ListsTheReadersAndConnectsTheDevice) {
    ASSERT_EQ(OpenReaderContext(nullptr, nullptr), 0u);
    std::vector<char> names(1024, '\0');
    uint32_t size = static_cast<uint32_t>(names.size());
    ASSERT_EQ(ListReaders(names.data(), &size), 0u);
    std::vector<std::string> listed;
    for (size_t at = 0; at < size && names[at] != '\0'; at += listed.back().size() + 1) {
        listed.emplace_back(&names[at]);
    }
    EXPECT_EQ(listed, rig().readerNames());
    ASSERT_EQ(CloseReaderContext(nullptr, nullptr), 0u);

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

TEST_F(OneDeviceTest, CardPoweredReportsTheServiceStateWordUnlessItIsExactlyOneFlag) {
    ASSERT_EQ(ConnectToVirel(nullptr, 0), 0u);
    SCARDCONTEXT context = 0;
    ASSERT_EQ(SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &context), SCARD_S_SUCCESS);
    SCARDHANDLE card = 0;
    DWORD protocol = 0;
    ASSERT_EQ(SCardConnect(context, rig().readerNames()[0].c_str(), SCARD_SHARE_SHARED,
                           SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1, &card, &protocol),
              SCARD_S_SUCCESS);
    DWORD state = 0;
    ASSERT_EQ(SCardStatus(card, nullptr, nullptr, &state, nullptr, nullptr, nullptr), SCARD_S_SUCCESS);
    SCardDisconnect(card, SCARD_LEAVE_CARD);
    SCardReleaseContext(context);

    const bool singleFlag =
        state == SCARD_PRESENT || state == SCARD_POWERED || state == SCARD_NEGOTIABLE || state == SCARD_SPECIFIC;
    EXPECT_EQ(IsCardPowered(firstReader()), singleFlag ? 0u : static_cast<uint32_t>(state));
    EXPECT_EQ(CheckCurrentReader(), IsCardPowered(firstReader()));
}

TEST_F(OneDeviceTest, ManyReconnectsKeepWorkingAndKeepThePinPresented) {
    ASSERT_EQ(ConnectToVirel(nullptr, 0), 0u);
    ASSERT_EQ(VerifyPIN(pin().c_str(), 0), 0u);
    for (int connect = 0; connect < 500; ++connect) {
        ASSERT_EQ(ConnectToVirel(nullptr, 0), 0u) << "connect " << connect;
    }
    EXPECT_EQ(VerifyPIN(nullptr, 0), 0u) << "the card was never reset";
    EXPECT_EQ(serialNumber(), FirstSerial);
}

TEST_F(OneDeviceTest, RemovedCardFailsCleanlyAndReconnectsAfterInsertion) {
    ASSERT_EQ(ConnectToVirel(nullptr, 0), 0u);
    ASSERT_EQ(VerifyPIN(pin().c_str(), 0), 0u);
    rig().remove(1);
    char serial[15];
    EXPECT_EQ(GetSN(serial), code::Communication);
    EXPECT_EQ(VerifyPIN(pin().c_str(), 0), code::Communication);
    EXPECT_NE(CheckCurrentReader(), 0u);
    EXPECT_EQ(ConnectToVirel(nullptr, 0), code::NoDevice);
    rig().insert(1);
    ASSERT_EQ(ConnectToVirel(nullptr, 0), 0u);
    EXPECT_EQ(serialNumber(), FirstSerial);
}

class NoDeviceTest : public RigTest {
protected:
    testsupport::RigOptions rigOptions() const override { return {1, 0, {}}; }
};

TEST_F(NoDeviceTest, ConnectFindsNoDevice) {
    EXPECT_EQ(ConnectToVirel(nullptr, 0), code::NoDevice);
    EXPECT_EQ(ConnectToVirel(nullptr, 1), code::NoDevice);
    EXPECT_EQ(ConnectToSecondVirel(), code::NoDevice);
}

class TwoDeviceTest : public RigTest {
protected:
    testsupport::RigOptions rigOptions() const override { return {2, 2, {}}; }
};

TEST_F(TwoDeviceTest, FirstListedIsTakenAndExactlyOneIsRefused) {
    EXPECT_EQ(ConnectToVirel(nullptr, 1), code::SeveralDevices);
    ASSERT_EQ(ConnectToVirel(nullptr, 0), 0u);
    EXPECT_EQ(serialNumber(), FirstSerial);
    ASSERT_EQ(ConnectToSecondVirel(), 0u);
    EXPECT_EQ(IsCurrentReader(cardSession().secondReader.get(), rig().readerNames()[1].c_str()), 1);
    uint32_t size = 0;
    uint32_t policy = 0;
    ASSERT_EQ(GetNoteInf(&size, &policy, 0, 1), 0u) << "the second device's own version decides";
    EXPECT_EQ(size, 65280u);

    rig().remove(1);  // now only the second reader answers
    ASSERT_EQ(ConnectToVirel(nullptr, 0), 0u);
    EXPECT_EQ(serialNumber(), SecondSerial);
    ASSERT_EQ(ConnectToVirel(nullptr, 1), 0u);
    EXPECT_EQ(serialNumber(), SecondSerial);
}

TEST_F(TwoDeviceTest, DirectCopyGivesTheSecondDeviceTheFirstOnesDsKey) {
    ASSERT_EQ(ConnectToVirel(nullptr, 0), 0u);
    ASSERT_EQ(VerifyPIN(pin().c_str(), 0), 0u);
    uint32_t size = 0;
    ASSERT_EQ(EncryptMes("копия", nullptr, &size, 1, "фраза", ""), 0u);
    std::string cipher(size, '\0');
    ASSERT_EQ(EncryptMes("копия", cipher.data(), &size, 1, "фраза", ""), 0u);
    ASSERT_EQ(ConnectToSecondVirel(), 0u);
    const std::string puk(testsupport::kPuk);
    ASSERT_EQ(MakeDublCard(puk.c_str(), puk.c_str()), 0u);

    rig().remove(1);
    ASSERT_EQ(ConnectToVirel(nullptr, 0), 0u);
    EXPECT_EQ(serialNumber(), SecondSerial);
    ASSERT_EQ(VerifyPIN(pin().c_str(), 0), 0u);
    char plain[32];
    size = sizeof plain;
    ASSERT_EQ(DecryptMes(cipher.c_str(), plain, &size, 1, "фраза", ""), 0u);
    EXPECT_STREQ(plain, "копия");
}

class T0DeviceTest : public RigTest {
protected:
    testsupport::RigOptions rigOptions() const override { return {1, 1, {"--protocol", "t0"}}; }
};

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
