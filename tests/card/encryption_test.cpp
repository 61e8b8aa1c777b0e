// SPDX-License-Identifier: GPL-3.0-or-later
// The encryption engine against a scripted card: the exact commands of messages and file streams, the
// stream layout, and the results for each answer.

#include <gtest/gtest.h>
#include <zlib.h>

#include <array>
#include <string>
#include <vector>

#include "encryption_args.h"
#include "host_cipher.h"
#include "scripted_card.h"
#include "virel_card.h"

namespace virel::card::test {
namespace {

// PassPhrase is the phrase every call here passes. PassPhraseHex is the same four bytes spelled as
// hex digits, so the init commands below can be matched byte for byte; the 04 length in
// expectInitEncrypt counts those four bytes.
constexpr char PassPhrase[] = "pass";
constexpr char PassPhraseHex[] = "70617373";
constexpr char GroupName[] = "team";

// Builds count bytes start, start+7, start+14 and so on, wrapping modulo 256. Because 7 is odd the
// values do not repeat within 256 bytes, so a misplaced or reordered piece shows up in a
// comparison. Example: stepped(3, 0x40) gives 40 47 4E.
Bytes stepped(size_t count, uint8_t start) {
    Bytes bytes(count);
    for (size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<uint8_t>(start + 7 * i);
    }
    return bytes;
}

// The 36-byte card header that opens every stream and message, the 32-byte key the host cipher
// uses, and the 32-byte answer the scripted card gives when asked to encipher a group key.
const Bytes SessionHeader = stepped(36, 0x40);
const Bytes SessionKey = stepped(32, 0x90);
const Bytes EncipheredKey = stepped(32, 0x13);

// The scripted card's "cipher": every byte complemented, so pieces can be told apart and checked.
Bytes complemented(const Bytes& bytes) {
    Bytes result = bytes;
    for (uint8_t& byte : result) {
        byte = static_cast<uint8_t>(~byte);
    }
    return result;
}

Bytes hostCipher(const Bytes& plain, const std::vector<size_t>& cuts = {}) {
    Bytes result = plain;
    GostCfb cfb(std::span<const uint8_t, 32>(SessionKey.data(), 32));
    size_t from = 0;
    for (size_t cut : cuts) {
        cfb.encrypt({result.data() + from, cut - from});
        from = cut;
    }
    cfb.encrypt({result.data() + from, result.size() - from});
    return result;
}

// CRC-32 of everything from byte 4 on, returned low byte first. The first four bytes are skipped
// because a stream header reserves them for the CRC itself when it is kept in front instead of in
// a trailer.
Bytes crcTrailer(const Bytes& stream) {
    uLong crc = crc32(0, nullptr, 0);
    crc = crc32(crc, stream.data() + 4, static_cast<uInt>(stream.size() - 4));
    return {static_cast<uint8_t>(crc), static_cast<uint8_t>(crc >> 8), static_cast<uint8_t>(crc >> 16),
            static_cast<uint8_t>(crc >> 24)};
}

// Expected 48-byte stream header. Bytes 0..3 stay zero for an in-front CRC, byte 4 marks the host
// cipher, byte 5 set to 1 says the CRC follows as a 4-byte trailer, and the session header fills
// bytes 12..47 (12 + 36 = 48).
Bytes streamHeader(bool host) {
    Bytes header(48, 0);
    header[4] = host ? 1 : 0;
    header[5] = 1;
    std::copy(SessionHeader.begin(), SessionHeader.end(), header.begin() + 12);
    return header;
}

// Result of a chunk call: the code, and the output bytes cut to the reported size, or empty when
// either pass fails.
struct Produced {
    LibResult code;
    Bytes bytes;
};

using FileOperation = LibResult (*)(const uint8_t*, uint32_t, uint8_t*, uint32_t*, uint32_t, const char*, const char*,
                                    uint32_t);

// The two-pass use of the channel: size, then data.
Produced runChunk(FileOperation operation, const Bytes& data, uint32_t flags, uint32_t mode = ModeDs,
                  const char* group = nullptr) {
    // First pass with no output buffer only reports the size; a nonzero code here ends the run
    // before any output is allocated.
    uint32_t size = 0;
    LibResult code =
        operation(data.data(), static_cast<uint32_t>(data.size()), nullptr, &size, mode, PassPhrase, group, flags);
    if (code != 0) {
        return {code, {}};
    }
    Bytes output(size);
    // The second pass does the work, and size comes back as the count actually written. The vector
    // is cut to it, so a failure yields an empty result.
    code = operation(data.data(), static_cast<uint32_t>(data.size()), output.data(), &size, mode, PassPhrase, group,
                     flags);
    output.resize(code == 0 ? size : 0);
    return {code, output};
}

class EncryptionScriptTest : public ::testing::Test {
protected:
    void SetUp() override { m_card.connect(); }
    // Fails the test if any scripted command was never sent, so every expected exchange must be
    // consumed, including set-up commands sent before an operation fails.
    void TearDown() override { m_card.expectAllSent(); }

    // The commands each operation sends first: select, then two environment commands, the second
    // carrying the key reference. In these tests that reference is 0B for ModeDs, 0D for ModeTt
    // and 0F for ModeGr. For a group an extra command follows with the group name in a 64-byte
    // field.
    void expectSessionSetUp(const std::string& keyReference, const char* group = nullptr) {
        m_card.expect(SelectApplication, "9000");
        m_card.expect("0022F30000", "9000");
        m_card.expect("0022C1B806 8301" + keyReference + "8C0103", "9000");
        if (group != nullptr) {
            m_card.expect(bytesOf("803A040040") + nameField(group), bytesOf("9000"));
        }
    }

    // p2 pairs the mode digit (01, 02, 03) with a 1 in its high digit when the device returns a
    // key for the host cipher, as in 11. The response is what the card sends before 9000: the
    // 36-byte header alone, or header plus 32-byte key.
    void expectInitEncrypt(const std::string& p2, const Bytes& response) {
        m_card.expect(bytesOf("803601" + p2 + "04" + PassPhraseHex), response + bytesOf("9000"));
    }

    void expectInitDecrypt(const std::string& p2, const Bytes& response) {
        // The pass phrase is followed by the session header taken from the stream; length 28 hex
        // is 40 = 4 + 36. The response is empty for the device cipher and the 32-byte session key
        // for the host cipher.
        m_card.expect(bytesOf("803602" + p2 + "28" + PassPhraseHex) + SessionHeader, response + bytesOf("9000"));
    }

    // One PERFORM SECURITY OPERATION piece answered by the complementing card.
    void expectEncipher(const std::string& cla, const Bytes& plain) {
        // CLA 10 marks a piece chained to a following one and 00 the closing piece; the length
        // byte is the piece size, at most 232 here. The card prefixes its answer with 02, and the
        // expected outputs show the engine keeps only the data after it.
        m_card.expect(bytesOf(cla + "2A8680") + Bytes{static_cast<uint8_t>(plain.size())} + plain,
                      bytesOf("02") + complemented(plain) + bytesOf("9000"));
    }

    void expectDecipher(const std::string& cla, const Bytes& cipher) {
        // Deciphering sends 02 ahead of the cipher piece, so the length is one more than the
        // piece, 233 for a full one. The answer is the plain data with no leading byte.
        m_card.expect(bytesOf(cla + "2A8086") + Bytes{static_cast<uint8_t>(cipher.size() + 1), 0x02} + cipher,
                      complemented(cipher) + bytesOf("9000"));
    }

    ScriptedCard m_card;
};

TEST_F(EncryptionScriptTest, MessageIsSessionHeaderAndCipherTextInHex) {
    expectSessionSetUp("0B");
    expectInitEncrypt("01", SessionHeader);
    expectEncipher("00", bytesOf("68656C6C6F"));

    uint32_t size = 0;
    ASSERT_EQ(EncryptMes("hello", nullptr, &size, ModeDs, PassPhrase, nullptr), 0u);
    // 83 = 2 × (36 header bytes + 5 cipher bytes) hex digits plus the closing NUL. Only one
    // exchange is scripted, so the size pass sends nothing to the card.
    EXPECT_EQ(size, 83u);
    std::string text(size, 'x');
    ASSERT_EQ(EncryptMes("hello", text.data(), &size, ModeDs, PassPhrase, nullptr), 0u);
    EXPECT_EQ(size, 83u);
    EXPECT_EQ(text.c_str(), hexOf(SessionHeader + complemented(bytesOf("68656C6C6F"))));
}

TEST_F(EncryptionScriptTest, LongGroupMessageGoesInChainedPiecesOf232) {
    std::string text;
    for (size_t i = 0; i < 500; ++i) {
        text += static_cast<char>('a' + i % 26);
    }
    const Bytes plain(text.begin(), text.end());
    expectSessionSetUp("0F", GroupName);
    expectInitEncrypt("03", SessionHeader);
    // 500 bytes go as 232, 232 and 36; the first two are chained with CLA 10 and the last closes
    // with 00.
    expectEncipher("10", Bytes(plain.begin(), plain.begin() + 232));
    expectEncipher("10", Bytes(plain.begin() + 232, plain.begin() + 464));
    expectEncipher("00", Bytes(plain.begin() + 464, plain.end()));

    // The exact size needed, 2 × (36 + 500) digits and a NUL, 1073; no size pass is made here.
    uint32_t size = 2 * (36 + 500) + 1;
    std::string output(size, 'x');
    ASSERT_EQ(EncryptMes(text.c_str(), output.data(), &size, ModeGr, PassPhrase, GroupName), 0u);
    EXPECT_EQ(output.c_str(), hexOf(SessionHeader + complemented(plain)));
}

TEST_F(EncryptionScriptTest, SpacedMessageOfOddTotalLengthDecrypts) {
    const Bytes message = SessionHeader + complemented(bytesOf("6869"));
    std::string spaced;
    for (const uint8_t byte : message) {
        spaced += (spaced.empty() ? "" : " ") + hexOf({byte});
    }
    // The 38 message bytes become 76 digits with 37 single spaces, 113 characters. The odd length
    // shows that only digits are counted and paired, not characters.
    ASSERT_EQ(spaced.size() % 2, 1u);
    expectSessionSetUp("0D");
    expectInitDecrypt("02", {});
    expectDecipher("00", complemented(bytesOf("6869")));

    uint32_t size = 0;
    ASSERT_EQ(DecryptMes(spaced.c_str(), nullptr, &size, ModeTt, PassPhrase, nullptr), 0u);
    // Three bytes: the two plain bytes and a NUL.
    EXPECT_EQ(size, 3u);
    std::string plain(size, 'x');
    ASSERT_EQ(DecryptMes(spaced.c_str(), plain.data(), &size, ModeTt, PassPhrase, nullptr), 0u);
    EXPECT_EQ(size, 3u);
    EXPECT_STREQ(plain.c_str(), "hi");
}

TEST_F(EncryptionScriptTest, MessageTextLengthIsCheckedBeforeTheDevice) {
    struct Case {
        std::string text;
        LibResult code;
        uint32_t size;
    };
    const std::string digits72(72, 'A');
    // Nothing is scripted, so these sizes come from the text alone. 72 digits decode to 36 bytes,
    // a header only, and are refused; separators do not count, and an odd digit count (73, 75) is
    // refused. 74 digits leave one plain byte, size 2 with its NUL, with or without a tab.
    const Case cases[] = {
        {digits72, 102, 0},
        {"AA " + std::string(70, 'A'), 102, 0},  // 72 digits with a separator
        {std::string(73, 'A'), 102, 0},
        {std::string(75, 'A'), 102, 0},
        {std::string(74, 'A'), 0, 2},
        {"AA\t" + std::string(72, 'A'), 0, 2},
    };
    for (const Case& c : cases) {
        uint32_t size = 0;
        EXPECT_EQ(DecryptMes(c.text.c_str(), nullptr, &size, ModeDs, PassPhrase, nullptr), c.code) << c.text;
        EXPECT_EQ(size, c.size) << c.text;
    }
    uint32_t size = 0;
    // An empty message is refused with 102 before anything is sent, while hello still sizes to 83.
    EXPECT_EQ(EncryptMes("", nullptr, &size, ModeDs, PassPhrase, nullptr), 102u);
    EXPECT_EQ(EncryptMes("hello", nullptr, &size, ModeDs, PassPhrase, nullptr), 0u);
    EXPECT_EQ(size, 83u);
}

TEST_F(EncryptionScriptTest, BadModeOrGroupIsRefusedBeforeAnyCommand) {
    struct Case {
        uint32_t mode;
        const char* group;
    };
    const std::string longName(65, 'g');
    // Modes 0 and 4 are refused, and so is ModeGr without a group name, with an empty one or with
    // a 65-character one. No command is scripted, so each refusal comes before the card is
    // addressed, for messages and file chunks alike.
    const Case cases[] = {{0, nullptr}, {4, nullptr}, {ModeGr, nullptr}, {ModeGr, ""}, {ModeGr, longName.c_str()}};
    for (const Case& c : cases) {
        char output[200];
        uint32_t size = sizeof(output);
        EXPECT_EQ(EncryptMes("hello", output, &size, c.mode, PassPhrase, c.group), 102u) << c.mode;
        EXPECT_EQ(runChunk(EncryptFileData, stepped(8, 0), First | Last, c.mode, c.group).code, 102u) << c.mode;
    }
}

TEST_F(EncryptionScriptTest, PassPhraseOver219BytesFailsAfterTheSecurityEnvironment) {
    // The set-up commands are scripted and must be sent, so the 220-byte phrase is refused only
    // after them. 219 plus the 36 header bytes is 255, the largest one-byte length such as the 28
    // sent by expectInitDecrypt.
    expectSessionSetUp("0B");
    const std::string passPhrase(220, 'p');
    char output[200];
    uint32_t size = sizeof(output);
    EXPECT_EQ(EncryptMes("hello", output, &size, ModeDs, passPhrase.c_str(), nullptr), 102u);
}

TEST_F(EncryptionScriptTest, RefusedDecryptionIs113) {
    expectSessionSetUp("0B");
    // The card answers the decryption init with 63C0 instead of 9000, so the two cipher bytes are
    // never sent and the output is left an empty string.
    m_card.expect(bytesOf("80360201 28" + std::string(PassPhraseHex)) + SessionHeader, bytesOf("63C0"));
    const std::string text = hexOf(SessionHeader + bytesOf("0102"));
    char output[8];
    uint32_t size = sizeof(output);
    EXPECT_EQ(DecryptMes(text.c_str(), output, &size, ModeDs, PassPhrase, nullptr), 113u);
    EXPECT_STREQ(output, "");
}

TEST_F(EncryptionScriptTest, FileSizeQueries) {
    struct Case {
        FileOperation operation;
        uint32_t length;
        uint32_t flags;
        uint32_t mode;
        LibResult code;
        uint32_t size;
    };
    // Size queries only, no card traffic. Encryption adds a 48-byte header on First, a 4-byte
    // trailer on Last and, in ModeGr with HostCipher, a 32-byte enciphered key: 48 + 32 + 100 + 4
    // = 184, 48 + 100 + 4 = 152, 48 + 100 = 148, 100 and 104. Decryption takes the same off: 52,
    // 48, 100, 96. Input shorter than its header or trailer (47, 51, 3) is 112 with size 0.
    const Case cases[] = {
        {EncryptFileData, 100, First | Last | HostCipher, ModeGr, 0, 184},
        {EncryptFileData, 100, 0x301, ModeGr, 0, 184},  // the same flags as the application spells them
        {EncryptFileData, 100, First | Last, ModeDs, 0, 152},
        {EncryptFileData, 100, First | HostCipher, ModeTt, 0, 148},
        {EncryptFileData, 100, 0, ModeDs, 0, 100},
        {EncryptFileData, 100, Last, ModeDs, 0, 104},
        {DecryptFileData, 100, First, ModeDs, 0, 52},
        {DecryptFileData, 100, First | Last, ModeDs, 0, 48},
        {DecryptFileData, 47, First, ModeDs, 112, 0},
        {DecryptFileData, 51, First | Last, ModeDs, 112, 0},
        {DecryptFileData, 100, 0, ModeDs, 0, 100},
        {DecryptFileData, 100, Last, ModeDs, 0, 96},
        {DecryptFileData, 3, Last, ModeDs, 112, 0},
    };
    for (const Case& c : cases) {
        Bytes data = stepped(c.length, 0);
        if (data.size() > 5) {
            // With this byte zero a First | Last decryption would not reserve a 4-byte trailer, as
            // HeaderWithoutTrailerKeepsItsCrcInFront shows.
            data[5] = 1;  // stream header: CRC in the trailer
        }
        uint32_t size = 0;
        EXPECT_EQ(c.operation(data.data(), c.length, nullptr, &size, c.mode, PassPhrase, GroupName, c.flags), c.code)
            << c.length << " flags " << c.flags;
        EXPECT_EQ(size, c.size) << c.length << " flags " << c.flags;
    }
}

TEST_F(EncryptionScriptTest, SingleChunkWithDeviceCipher) {
    // 20 bytes fit one piece, so one closing encipher with CLA 00 and 48 + 20 + 4 = 72 output
    // bytes.
    const Bytes plain = stepped(20, 3);
    expectSessionSetUp("0B");
    expectInitEncrypt("01", SessionHeader);
    expectEncipher("00", plain);

    const Produced out = runChunk(EncryptFileData, plain, First | Last);
    ASSERT_EQ(out.code, 0u);
    const Bytes body = streamHeader(false) + complemented(plain);
    EXPECT_EQ(out.bytes, body + crcTrailer(body));
}

TEST_F(EncryptionScriptTest, DeviceChainStaysOpenUntilTheLastChunk) {
    // 542 bytes in chunks of 300, 232 and 10. The engine splits the 300 into 232 and 68 and keeps
    // CLA 10 on every piece until the Last chunk, so one card chain spans three calls.
    const Bytes plain = stepped(300 + 232 + 10, 9);
    const Bytes part1(plain.begin(), plain.begin() + 300), part2(plain.begin() + 300, plain.begin() + 532),
        part3(plain.begin() + 532, plain.end());
    expectSessionSetUp("0D");
    expectInitEncrypt("02", SessionHeader);
    expectEncipher("10", Bytes(part1.begin(), part1.begin() + 232));
    expectEncipher("10", Bytes(part1.begin() + 232, part1.end()));
    expectEncipher("10", part2);
    expectEncipher("00", part3);

    Bytes stream;
    for (const auto& [part, flags] : {std::pair{part1, First}, std::pair{part2, 0u}, std::pair{part3, Last}}) {
        const Produced out = runChunk(EncryptFileData, part, flags, ModeTt);
        ASSERT_EQ(out.code, 0u);
        // The stream grows to 348, then 580, then 594 bytes: header plus 300, then 232 more, then
        // the last 10 with the 4-byte trailer.
        stream = stream + out.bytes;
    }
    const Bytes body = streamHeader(false) + complemented(plain);
    ASSERT_EQ(stream, body + crcTrailer(body));

    expectSessionSetUp("0D");
    expectInitDecrypt("02", {});
    expectDecipher("10", complemented(Bytes(part1.begin(), part1.begin() + 232)));
    expectDecipher("10", complemented(Bytes(part1.begin() + 232, part1.end())));
    expectDecipher("10", complemented(part2));
    expectDecipher("00", complemented(part3));
    // Cut at 348 and 580, the decryption chunks line up with the encrypted parts, so the decipher
    // pieces get the same boundaries as the encipher pieces.
    const Bytes chunk1(stream.begin(), stream.begin() + 48 + 300), chunk2(stream.begin() + 348, stream.begin() + 580),
        chunk3(stream.begin() + 580, stream.end());
    Bytes decrypted;
    for (const auto& [chunk, flags] : {std::pair{chunk1, First}, std::pair{chunk2, 0u}, std::pair{chunk3, Last}}) {
        const Produced out = runChunk(DecryptFileData, chunk, flags, ModeTt);
        ASSERT_EQ(out.code, 0u);
        decrypted = decrypted + out.bytes;
    }
    EXPECT_EQ(decrypted, plain);
}

TEST_F(EncryptionScriptTest, HostCipherTakesTheSessionKeyFromInitEncrypt) {
    const Bytes plain = stepped(21, 5);
    expectSessionSetUp("0B");
    // With p2 11 the card returns header and key, 68 bytes, and no encipher command is scripted,
    // so all ciphering is done on the host with SessionKey.
    expectInitEncrypt("11", SessionHeader + SessionKey);
    const Produced encrypted = runChunk(EncryptFileData, plain, First | Last | HostCipher);
    ASSERT_EQ(encrypted.code, 0u);
    const Bytes body = streamHeader(true) + hostCipher(plain);
    ASSERT_EQ(encrypted.bytes, body + crcTrailer(body));

    // Decryption follows the stream header, whatever bit 0 of the flags says.
    expectSessionSetUp("0B");
    // The answer is the 32-byte key alone, used to decipher the 21 bytes on the host.
    expectInitDecrypt("11", SessionKey);
    const Produced decrypted = runChunk(DecryptFileData, encrypted.bytes, First | Last);
    ASSERT_EQ(decrypted.code, 0u);
    EXPECT_EQ(decrypted.bytes, plain);
}

TEST_F(EncryptionScriptTest, GroupHostCipherCarriesTheEncipheredRandomKey) {
    const Bytes plain = stepped(40, 1);
    expectSessionSetUp("0F", GroupName);
    expectInitEncrypt("03", SessionHeader);
    // In group mode init returns only the header. The engine then asks the card for 32 bytes (Le
    // 20 hex) as key and has the card encipher them. The stream carries that 32-byte answer
    // between header and cipher text.
    m_card.expect(bytesOf("0084000020"), SessionKey + bytesOf("9000"));
    m_card.expect(bytesOf("002A868020") + SessionKey, bytesOf("02") + EncipheredKey + bytesOf("9000"));
    const Produced encrypted = runChunk(EncryptFileData, plain, First | Last | HostCipher, ModeGr, GroupName);
    ASSERT_EQ(encrypted.code, 0u);
    const Bytes body = streamHeader(true) + EncipheredKey + hostCipher(plain);
    ASSERT_EQ(encrypted.bytes, body + crcTrailer(body));

    expectSessionSetUp("0F", GroupName);
    expectInitDecrypt("03", {});
    // Decryption sends 02 and the enciphered key, length 21 hex = 33, and gets back the session
    // key to decipher on the host.
    m_card.expect(bytesOf("002A808621 02") + EncipheredKey, SessionKey + bytesOf("9000"));
    const Produced decrypted = runChunk(DecryptFileData, encrypted.bytes, First | Last | HostCipher, ModeGr, GroupName);
    ASSERT_EQ(decrypted.code, 0u);
    EXPECT_EQ(decrypted.bytes, plain);
}

TEST_F(EncryptionScriptTest, HostCipherChunksKeepTheRegisterAcrossPartialBlocks) {
    // Chunks of 13, 8 and 5 bytes. The expected cipher text resumes the reference cipher at the
    // same offsets 13 and 21, so a register reset between chunks would change the result.
    const Bytes plain = stepped(13 + 8 + 5, 77);
    expectSessionSetUp("0B");
    expectInitEncrypt("11", SessionHeader + SessionKey);
    Bytes stream;
    const std::vector<std::pair<size_t, uint32_t>> chunks = {
        {13, First | HostCipher}, {8, HostCipher}, {5, Last | HostCipher}};
    size_t offset = 0;
    for (const auto& [size, flags] : chunks) {
        const Produced out =
            runChunk(EncryptFileData, Bytes(plain.begin() + offset, plain.begin() + offset + size), flags);
        ASSERT_EQ(out.code, 0u);
        stream = stream + out.bytes;
        offset += size;
    }
    const Bytes body = streamHeader(true) + hostCipher(plain, {13, 21});
    EXPECT_EQ(stream, body + crcTrailer(body));
}

TEST_F(EncryptionScriptTest, FlippedCipherBitFailsTheIntegrityCheck) {
    const Bytes plain = stepped(64, 2);
    Bytes encrypted = streamHeader(true) + hostCipher(plain);
    encrypted = encrypted + crcTrailer(encrypted);
    // One bit flips in the tenth cipher byte after the 48-byte header. The CRC no longer matches,
    // so the call returns 121 and reports size 0.
    encrypted[48 + 10] ^= 0x04;
    expectSessionSetUp("0B");
    expectInitDecrypt("11", SessionKey);

    Bytes output(64);
    uint32_t size = static_cast<uint32_t>(output.size());
    EXPECT_EQ(DecryptFileData(encrypted.data(), static_cast<uint32_t>(encrypted.size()), output.data(), &size, ModeDs,
                              PassPhrase, nullptr, First | Last),
              121u);
    EXPECT_EQ(size, 0u);
}

// Chunks large enough for the CRC to follow the cipher on another thread.
TEST_F(EncryptionScriptTest, LargeHostCipherChunksEncryptWithTheirCrc) {
    // The odd counts put the cut at 1,300,003, matched by the single cut in the expected cipher
    // text; the trailer covers both chunks.
    const size_t firstPart = 1300 * 1000 + 3;
    const Bytes plain = stepped(firstPart + 2100 * 1000 + 5, 21);
    expectSessionSetUp("0B");
    expectInitEncrypt("11", SessionHeader + SessionKey);
    const Produced one = runChunk(EncryptFileData, Bytes(plain.begin(), plain.begin() + firstPart), First | HostCipher);
    ASSERT_EQ(one.code, 0u);
    const Produced two = runChunk(EncryptFileData, Bytes(plain.begin() + firstPart, plain.end()), Last | HostCipher);
    ASSERT_EQ(two.code, 0u);
    const Bytes body = streamHeader(true) + hostCipher(plain, {firstPart});
    EXPECT_EQ(one.bytes + two.bytes, body + crcTrailer(body));
}

// Chunks large enough for the host cipher to split over threads: the CRC is then taken piece by piece and put
// together, and must still match, or fail on one flipped bit far into a chunk.
TEST_F(EncryptionScriptTest, LargeHostCipherChunksDecryptAndCheckTheirCrc) {
    const size_t firstPart = 1500 * 1000 + 3;
    const Bytes plain = stepped(firstPart + 2400 * 1000 + 5, 9);
    Bytes encrypted = streamHeader(true) + hostCipher(plain, {firstPart});
    encrypted = encrypted + crcTrailer(encrypted);
    struct Case {
        size_t flippedAt;  // 0: none
        LibResult lastCode;
    };
    // Offset 0 marks no flip, since byte 0 is never flipped here. The other case flips a byte
    // 1,900,000 into the second chunk's cipher text. The first chunk still returns 0; only the
    // Last call, which checks the CRC, fails with 121.
    for (const Case& c : {Case{0, 0u}, Case{48 + firstPart + 1900 * 1000, 121u}}) {
        Bytes stream = encrypted;
        if (c.flippedAt != 0) {
            stream[c.flippedAt] ^= 0x40;
        }
        // Each case scripts its own set-up because each First chunk starts a new stream.
        expectSessionSetUp("0B");
        expectInitDecrypt("11", SessionKey);
        const Bytes first(stream.begin(), stream.begin() + 48 + static_cast<ptrdiff_t>(firstPart));
        const Bytes last(stream.begin() + 48 + static_cast<ptrdiff_t>(firstPart), stream.end());
        const Produced one = runChunk(DecryptFileData, first, First);
        ASSERT_EQ(one.code, 0u);
        const Produced two = runChunk(DecryptFileData, last, Last);
        ASSERT_EQ(two.code, c.lastCode) << "flipped at " << c.flippedAt;
        if (c.lastCode == 0) {
            EXPECT_EQ(one.bytes + two.bytes, plain);
        }
    }
}

TEST_F(EncryptionScriptTest, HeaderWithoutTrailerKeepsItsCrcInFront) {
    const Bytes plain = stepped(30, 4);
    Bytes encrypted = streamHeader(true) + hostCipher(plain);
    // The trailer flag is cleared before the CRC is taken, so the CRC covers the header as sent.
    // The CRC is written over bytes 0..3, which it skips, and the 78-byte input decrypts to 30
    // plain bytes with no trailer removed.
    encrypted[5] = 0;
    const Bytes crc = crcTrailer(encrypted);
    std::copy(crc.begin(), crc.end(), encrypted.begin());
    expectSessionSetUp("0B");
    expectInitDecrypt("11", SessionKey);

    const Produced decrypted = runChunk(DecryptFileData, encrypted, First | Last);
    ASSERT_EQ(decrypted.code, 0u);
    EXPECT_EQ(decrypted.bytes, plain);
}

TEST_F(EncryptionScriptTest, WrongSizedSessionAnswersAre101) {
    struct Case {
        uint32_t flags;
        std::string p2;
        Bytes response;
    };
    // The device cipher needs exactly the 36-byte header, so 68 or 35 bytes give 101; the host
    // cipher needs 68, and a bare 36 gives 101. Set-up and init are scripted in each case, so they
    // are sent before the answer is judged.
    const Case cases[] = {
        {First | Last, "01", SessionHeader + SessionKey},
        {First | Last, "01", Bytes(SessionHeader.begin(), SessionHeader.end() - 1)},
        {First | Last | HostCipher, "11", SessionHeader},
    };
    for (const Case& c : cases) {
        expectSessionSetUp("0B");
        expectInitEncrypt(c.p2, c.response);
        EXPECT_EQ(runChunk(EncryptFileData, stepped(16, 0), c.flags).code, 101u) << c.p2;
    }
}

TEST_F(EncryptionScriptTest, ChunkOutsideAStreamIsRefused) {
    // No stream yet; then a stream with the host cipher that a device-cipher chunk or a decryption chunk
    // must not continue; a failed chunk ends the stream.
    EXPECT_EQ(runChunk(EncryptFileData, stepped(16, 0), Last).code, 102u);
    // The Last chunk above had nothing scripted. From here one set-up opens a host-cipher stream,
    // and the two later refusals send nothing.
    expectSessionSetUp("0B");
    expectInitEncrypt("11", SessionHeader + SessionKey);
    ASSERT_EQ(runChunk(EncryptFileData, stepped(16, 0), First | HostCipher).code, 0u);
    EXPECT_EQ(runChunk(DecryptFileData, stepped(16, 0), 0).code, 102u);
    EXPECT_EQ(runChunk(EncryptFileData, stepped(16, 0), HostCipher).code, 102u);
}

TEST_F(EncryptionScriptTest, NewFirstChunkReplacesTheStream) {
    const Bytes plain = stepped(16, 8);
    expectSessionSetUp("0B");
    // This stream, keyed with other bytes, is left open. The next First chunk runs set-up and init
    // again, and its cipher must match SessionKey from offset 0 with nothing left of the first key
    // or register.
    expectInitEncrypt("11", SessionHeader + stepped(32, 0xEE));
    ASSERT_EQ(runChunk(EncryptFileData, plain, First | HostCipher).code, 0u);
    expectSessionSetUp("0B");
    expectInitEncrypt("11", SessionHeader + SessionKey);
    const Produced first = runChunk(EncryptFileData, plain, First | HostCipher);
    const Produced last = runChunk(EncryptFileData, plain, Last | HostCipher);
    ASSERT_EQ(first.code, 0u);
    ASSERT_EQ(last.code, 0u);
    const Bytes body = streamHeader(true) + hostCipher(plain + plain);
    EXPECT_EQ(first.bytes + last.bytes, body + crcTrailer(body));
}

TEST_F(EncryptionScriptTest, TooSmallOutputIs106AndEndsTheStream) {
    expectSessionSetUp("0B");
    expectInitEncrypt("11", SessionHeader + SessionKey);
    const Bytes plain = stepped(16, 0);
    // 63 bytes, one short of the 48 + 16 needed. The call fails with 106 and reports 64 in size,
    // after set-up and init were sent.
    Bytes output(48 + 15);
    uint32_t size = static_cast<uint32_t>(output.size());
    EXPECT_EQ(EncryptFileData(plain.data(), 16, output.data(), &size, ModeDs, PassPhrase, nullptr, First | HostCipher),
              106u);
    EXPECT_EQ(size, 64u);
    // The failed chunk closed the stream, so a Last chunk is refused with 102 and sends nothing.
    EXPECT_EQ(runChunk(EncryptFileData, plain, Last | HostCipher).code, 102u);
}

}  // namespace
}  // namespace virel::card::test
