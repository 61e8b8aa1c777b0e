// SPDX-License-Identifier: GPL-3.0-or-later
// Duplicate export/import, the direct device copy and the key blob, against a scripted card.

#include <gtest/gtest.h>

#include <string>

#include "card_session.h"
#include "host_cipher.h"
#include "lib_result.h"
#include "scripted_card.h"

namespace virel::card::test {
namespace {

// These are APDUs the scripted card expects, written as hex. Each test queues them in the exact
// order the library must send them.
constexpr std::string_view VerifyPuk = "0020000708 3132333435363738";
constexpr std::string_view ReadDuplicate = "9034010000";
constexpr std::string_view CloseImport = "8034020000";

// Produces start, start + 1, and so on, wrapping at 256. For example, counting(17, 100) gives the
// bytes 100 through 116.
Bytes counting(size_t count, uint8_t start) {
    Bytes bytes(count);
    for (size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<uint8_t>(start + i);
    }
    return bytes;
}

class DuplicationTest : public ScriptedCardTest {
protected:
    // Every export, import and direct copy opens with an application select followed by the PUK
    // verification, so each call queues both.
    void expectPukVerified() {
        m_card.expect(SelectApplication, "9000");
        m_card.expect(VerifyPuk, "9000");
    }
};

TEST_F(DuplicationTest, ExportIsOneRecordPerPortion) {
    const Bytes first = counting(200, 0);
    const Bytes second = counting(17, 100);
    // Each portion becomes a record of type 01, then a one-byte length, then the data: 200 is C8
    // and 17 is 11. The records total 2 + 200 + 2 + 17 = 221 bytes, which is 442 hex digits plus a
    // NUL, giving 443.
    const std::string expected = hexOf(bytesOf("01C8") + first + bytesOf("0111") + second);
    // Both the size query and the filling call read the whole duplicate from the card, so the
    // exchange is scripted twice. A bare 9000 with no data ends each reading.
    for (int pass = 0; pass < 2; ++pass) {
        expectPukVerified();
        m_card.expect(bytesOf(ReadDuplicate), ok(first));
        m_card.expect(bytesOf(ReadDuplicate), ok(second));
        m_card.expect(ReadDuplicate, "9000");
    }
    uint32_t size = 0;
    ASSERT_EQ(GetDublData("12345678", nullptr, &size), 0u);
    EXPECT_EQ(size, 443u);
    std::string text(size, '\0');
    ASSERT_EQ(GetDublData("12345678", text.data(), &size), 0u);
    EXPECT_EQ(size, 443u);
    EXPECT_EQ(text.c_str(), expected);
}

TEST_F(DuplicationTest, ExportIntoATooSmallBufferIs106Unrecorded) {
    expectPukVerified();
    m_card.expect(bytesOf(ReadDuplicate), ok(counting(20, 0)));
    // lastError is preset to 7 so that the check below shows the OutputTooSmall failure is not
    // recorded in the session. Twenty bytes need 2 + 20 = 22 bytes, which is 44 hex digits plus a
    // NUL, more than 40.
    cardSession().lastError = 7;
    char text[40];
    uint32_t size = sizeof text;
    EXPECT_EQ(GetDublData("12345678", text, &size), code::OutputTooSmall);
    EXPECT_EQ(cardSession().lastError, 7);
}

TEST_F(DuplicationTest, PortionTooLongForARecordIsRefused) {
    expectPukVerified();
    // A 256-byte portion cannot be described by the one-byte record length, whose maximum is 255,
    // so even the size query fails.
    m_card.expect(bytesOf(ReadDuplicate), ok(counting(256, 0)));
    uint32_t size = 0;
    EXPECT_EQ(GetDublData("12345678", nullptr, &size), code::NoDeviceOrWrongSize);
}

TEST_F(DuplicationTest, ImportWritesEachRecordThenCloses) {
    const Bytes first = counting(200, 0);
    const Bytes second = counting(17, 100);
    expectPukVerified();
    // Each record is written back as the 90340200 command carrying its own length byte and data,
    // and CloseImport follows the last one.
    m_card.expect(bytesOf("90340200C8") + first, ok());
    m_card.expect(bytesOf("9034020011") + second, ok());
    m_card.expect(CloseImport, "9000");
    const std::string text = hexOf(bytesOf("01C8") + first + bytesOf("0111") + second);
    EXPECT_EQ(SetDublData("12345678", text.c_str()), 0u);
}

TEST_F(DuplicationTest, EmptyImportOnlyCloses) {
    expectPukVerified();
    m_card.expect(CloseImport, "9000");
    EXPECT_EQ(SetDublData("12345678", ""), 0u);
}

class MalformedImportTest : public DuplicationTest, public ::testing::WithParamInterface<const char*> {};

// The script holds only the select and the PUK verification, so any write sent for a malformed
// text would not match the script.
TEST_P(MalformedImportTest, IsRefusedAfterThePukAndBeforeAnyWrite) {
    expectPukVerified();
    EXPECT_EQ(SetDublData("12345678", GetParam()), code::BadArgument);
}

INSTANTIATE_TEST_SUITE_P(Texts, MalformedImportTest,
                         ::testing::Values("0102AABB 0105AABB",  // the last record claims more than is left
                                           "0102AABB 0200",      // wrong record type
                                           "0100",               // empty record
                                           "0102AABB01",         // header cut short
                                           "0102AAB"));          // not hexadecimal byte pairs

TEST_F(DuplicationTest, ImportRefusesMissingArgumentsWithoutContactingTheDevice) {
    // None of these calls has an exchange queued, so they must fail with BadArgument before any
    // APDU is sent. The cases are a null text, a 256-character PUK, a null PUK, and an empty
    // second PUK.
    const std::string longPuk(256, '1');
    EXPECT_EQ(SetDublData("12345678", nullptr), code::BadArgument);
    EXPECT_EQ(SetDublData(longPuk.c_str(), ""), code::BadArgument);
    uint32_t size = 0;
    EXPECT_EQ(GetDublData(nullptr, nullptr, &size), code::BadArgument);
    EXPECT_EQ(MakeDublCard("12345678", ""), code::BadArgument);
}

TEST_F(DuplicationTest, DirectCopyWipesTheSecondDeviceAndStreamsEveryPortion) {
    // With a second reader set, MakeDublCard drives two devices in one call. The reader is reset
    // at the end so it does not outlive the test's session.
    cardSession().secondReader = createReader();
    const Bytes portion = counting(120, 7);
    expectPukVerified();                       // first device
    m_card.expect(SelectApplication, "9000");  // second device
    // The second device verifies its own PUK and receives the 8038 command before any data moves.
    // Each portion read from the first device is then written to the second with its length byte,
    // 78 for 120 bytes.
    m_card.expect("0020000708 3837363534333231", "9000");
    m_card.expect("80 38 00 00 00", "9000");
    m_card.expect(bytesOf(ReadDuplicate), ok(portion));
    m_card.expect(bytesOf("9034020078") + portion, ok());
    m_card.expect(ReadDuplicate, "9000");
    m_card.expect(CloseImport, "9000");
    EXPECT_EQ(MakeDublCard("12345678", "87654321"), 0u);
    cardSession().secondReader.reset();
}

TEST_F(DuplicationTest, KeyBlobSizeQueryNeedsNoDevice) {
    uint32_t size = 0;
    ASSERT_EQ(GetKeys(nullptr, &size), 0u);
    // The blob size of 160 is known without any APDU. A buffer that claims only 100 bytes is
    // refused with BadArgument.
    EXPECT_EQ(size, 160u);
    size = 100;
    uint8_t blob[160];
    EXPECT_EQ(GetKeys(blob, &size), code::BadArgument);
}

TEST_F(DuplicationTest, KeyBlobIsFiveChallenges) {
    Bytes expected;
    for (uint8_t challenge = 0; challenge < 5; ++challenge) {
        const Bytes random = counting(32, static_cast<uint8_t>(challenge * 32));
        // Five 32-byte challenge answers are concatenated in order into the 160-byte blob.
        m_card.expect(bytesOf("0084000020"), ok(random));
        expected = expected + random;
    }
    uint8_t blob[160];
    uint32_t size = sizeof blob;
    ASSERT_EQ(GetKeys(blob, &size), 0u);
    EXPECT_EQ(Bytes(blob, blob + 160), expected);
}

TEST_F(DuplicationTest, ShortChallengeIsAWrongSizedAnswer) {
    // A 16-byte answer to the 32-byte challenge fails the whole blob with NoDeviceOrWrongSize.
    m_card.expect(bytesOf("0084000020"), ok(counting(16, 0)));
    uint8_t blob[160];
    uint32_t size = sizeof blob;
    EXPECT_EQ(GetKeys(blob, &size), code::NoDeviceOrWrongSize);
}

TEST_F(DuplicationTest, KeyChangeInstallsTheEncryptedBlocksInOrder) {
    const Bytes blob = counting(160, 1);
    // The first 32 bytes of the blob are the GOST 28147 key. The remaining 128 bytes are encrypted
    // as 16 blocks of 8 bytes, and the result is sent as four 32-byte key values in the order 0D,
    // 1D, 0F, 15.
    const Gost28147 cipher(std::span<const uint8_t, 32>(blob.data(), 32));
    Bytes values(128);
    for (size_t block = 0; block < 128; block += 8) {
        cipher.encryptBlock(blob.data() + 32 + block, values.data() + block);
    }
    m_card.expect(SelectApplication, "9000");
    m_card.expect("0020000308 3234363832343638", "9000");
    const char* references[] = {"0D", "1D", "0F", "15"};
    for (size_t key = 0; key < 4; ++key) {
        m_card.expect(bytesOf("002401") + bytesOf(references[key]) + bytesOf("20") +
                          Bytes(values.begin() + static_cast<std::ptrdiff_t>(key * 32),
                                values.begin() + static_cast<std::ptrdiff_t>(key * 32 + 32)),
                      ok());
    }
    EXPECT_EQ(ChangeKeys(blob.data(), 160, "24682468"), 0u);
}

TEST_F(DuplicationTest, KeyChangeChecksTheBlobAndPassword) {
    const Bytes blob = counting(160, 1);
    EXPECT_EQ(ChangeKeys(blob.data(), 160, nullptr), code::BadArgument);
    EXPECT_EQ(ChangeKeys(nullptr, 160, "24682468"), code::BadArgument);
    m_card.expect(SelectApplication, "9000");
    // Only the select is queued, so a 159-byte blob is refused after the application select but
    // before the password is verified.
    EXPECT_EQ(ChangeKeys(blob.data(), 159, "24682468"), code::BadArgument);
}

}  // namespace
}  // namespace virel::card::test
