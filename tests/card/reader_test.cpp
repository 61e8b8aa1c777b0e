// SPDX-License-Identifier: GPL-3.0-or-later
// The reader layer on the callback transport: Transmit's follow-up commands, capacities and failures.

#include "reader.h"

#include <gtest/gtest.h>

#include "lib_result.h"
#include "scripted_card.h"

namespace virel::card::test {
namespace {

// m_card exists before SetUp runs, so the callback forwards to it from the first command. TearDown
// then fails the test if any scripted command was not sent.
class TransmitTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(OpenReaderContext(nullptr, ScriptedCard::callback()), 0u); }
    void TearDown() override { m_card.expectAllSent(); }

    // Sends `apdu` with a response capacity; the data comes back in `m_response`.
    uint32_t send(std::string_view apdu, uint32_t capacity = 256) {
        const Bytes command = bytesOf(apdu);
        // 0xEE marks bytes Transmit did not write, which ResponseOverCapacityCopiesNothing checks.
        m_response.assign(capacity, 0xEE);
        uint32_t length = capacity;
        const uint32_t result =
            Transmit(command.data(), static_cast<uint32_t>(command.size()), m_response.data(), &length, m_reader.get());
        m_responseLength = length;
        // After success the buffer shrinks to the delivered length. After failure it stays at full
        // capacity so untouched bytes can be seen.
        m_response.resize(result == 0 ? length : capacity);
        return result;
    }

    ScriptedCard m_card;
    ReaderPtr m_reader = createReader();
    Bytes m_response;
    uint32_t m_responseLength = 0;
};

// Four header bytes form the shortest command accepted. Three bytes, or null response, length or
// reader pointers, give BadArgument without anything being sent.
TEST_F(TransmitTest, HeaderOnlyCommandIsSentAndShorterOnesAreRefused) {
    m_card.expect("80 38 00 00", "9000");
    EXPECT_EQ(send("80 38 00 00"), 0u);
    EXPECT_EQ(send("80 38 00"), reader_code::BadArgument);
    const Bytes apdu = bytesOf("80380000");
    EXPECT_EQ(Transmit(apdu.data(), 4, nullptr, nullptr, nullptr), reader_code::BadArgument);
}

// 6C07 names 7 as the right length, so the same command goes again with its last byte 07. GetSW
// then shows the final 9000.
TEST_F(TransmitTest, WrongLengthIsResentWithTheLengthTheCardOffers) {
    m_card.expect("80 FE 06 00 00", "6C07");
    m_card.expect("80 FE 06 00 07", "01020304050607 9000");
    ASSERT_EQ(send("80 FE 06 00 00"), 0u);
    EXPECT_EQ(hexOf(m_response), "01020304050607");
    EXPECT_EQ(GetSW(m_reader.get()), 0x9000);
}

// 6120 offers 0x20 bytes, but the capacity is 16, so GET RESPONSE asks for 0x10. The 6110 still
// offering more is kept as the status word.
TEST_F(TransmitTest, MoreDataIsFetchedWithGetResponseLimitedToTheCapacity) {
    m_card.expect("80 36 01 01 00", "6120");
    m_card.expect(bytesOf("00 C0 00 00 10"), repeated(0xAB, 16) + bytesOf("6110"));
    ASSERT_EQ(send("80 36 01 01 00", 16), 0u);  // a follow-up still offering more counts as delivered
    EXPECT_EQ(m_response, repeated(0xAB, 16));
    EXPECT_EQ(GetSW(m_reader.get()), 0x6110);
}

// The follow-up's error status fails the call, and GetSW reports that follow-up status, not the
// first 6102.
TEST_F(TransmitTest, FollowUpStatusErrorIsReported) {
    m_card.expect("00 B0 00 00 00", "6102");
    m_card.expect("00 C0 00 00 02", "6A82");
    EXPECT_EQ(send("00 B0 00 00 00"), reader_code::StatusWord);
    EXPECT_EQ(GetSW(m_reader.get()), 0x6A82);
}

// A 6C status that comes with data is an error result: no resend with a new length is made.
TEST_F(TransmitTest, StatusErrorWithDataIsNotFollowedUp) {
    m_card.expect("00 B0 00 00 00", "01 02 6C07");
    EXPECT_EQ(send("00 B0 00 00 00"), reader_code::StatusWord);
}

// Four data bytes do not fit a capacity of 3. The length stays 3, and the buffer keeps its 0xEE
// bytes.
TEST_F(TransmitTest, ResponseOverCapacityCopiesNothing) {
    m_card.expect("00 B0 00 00 00", "01020304 9000");
    EXPECT_EQ(send("00 B0 00 00 00", 3), reader_code::BadArgument);
    EXPECT_EQ(m_responseLength, 3u);
    EXPECT_EQ(m_response, repeated(0xEE, 3));
}

// A single byte cannot hold a status word. ReaderGetLastError then reports 1.
TEST_F(TransmitTest, ResponseWithoutStatusWordFails) {
    m_card.expect("00 20 00 05 00", "90");
    EXPECT_EQ(send("00 20 00 05 00"), reader_code::GeneralFailure);
    EXPECT_EQ(ReaderGetLastError(m_reader.get()), 1u);
}

// With the callback transport, ListReaders leaves the size unchanged and writes only an empty
// name. The other reader calls succeed without effect, and IsCurrentReader answers 0.
TEST_F(TransmitTest, ReaderFunctionsAreNoOpsOnTheCallbackTransport) {
    char names[16] = {};
    uint32_t size = sizeof names;
    EXPECT_EQ(ListReaders(names, &size), 0u);
    EXPECT_EQ(size, sizeof names);
    EXPECT_EQ(names[0], '\0');
    EXPECT_EQ(IsCardPowered(m_reader.get()), 0u);
    EXPECT_EQ(IsReaderProtocolT0(m_reader.get()), 0);
    EXPECT_EQ(OpenReader("any", m_reader.get(), 0), 0u);
    EXPECT_EQ(CloseReader(m_reader.get()), 0u);
    EXPECT_EQ(IsCurrentReader(m_reader.get(), "any"), 0);
}

}  // namespace
}  // namespace virel::card::test
