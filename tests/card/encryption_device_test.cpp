// SPDX-License-Identifier: GPL-3.0-or-later
// The encryption engine against the virtual device: what one device encrypts it decrypts again, in every
// mode, with both ciphers and any chunking, and a wrong pass phrase, group, device or a damaged stream fails.

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "card_transmit_adapter.h"
#include "devicesim/virtual_card.h"
#include "encryption_args.h"
#include "test_secrets.h"
#include "virel_card.h"

namespace {

using Bytes = std::vector<uint8_t>;
using namespace virel::card::test;

constexpr char PassPhrase[] = "общая фраза";
constexpr char GroupName[] = "отдел";
constexpr char GroupPassPhrase[] = "group secret";

// Computes seed + 31·i + i/256 wrapped to a byte, so long buffers do not repeat every 256 bytes.
// With seed 7, byte 0 is 7 but byte 256 is 7936 + 7 + 1 wrapped, which is 8.
Bytes scrambled(size_t count, uint8_t seed) {
    Bytes bytes(count);
    for (size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<uint8_t>(seed + i * 31 + (i >> 8));
    }
    return bytes;
}

// code holds the first failing result, or 0 if none failed. chunks holds only the outputs of calls
// that succeeded, so its size counts the calls made before the failure.
struct Stream {
    LibResult code = 0;
    std::vector<Bytes> chunks;  // the output of each call
};

using FileOperation = LibResult (*)(const uint8_t*, uint32_t, uint8_t*, uint32_t*, uint32_t, const char*, const char*,
                                    uint32_t);

// Runs the inputs through one stream with the two-pass convention of the channel.
Stream runStream(FileOperation operation, const std::vector<Bytes>& inputs, uint32_t mode, bool hostCipher,
                 const char* passPhrase = PassPhrase) {
    Stream stream;
    for (size_t i = 0; i < inputs.size(); ++i) {
        // The first input gets First and the last gets Last, so a single input gets both.
        // HostCipher is set on every call of the stream.
        const uint32_t flags =
            (i == 0 ? First : 0) | (i + 1 == inputs.size() ? Last : 0) | (hostCipher ? HostCipher : 0);
        const Bytes& input = inputs[i];
        const auto length = static_cast<uint32_t>(input.size());
        uint32_t size = 0;
        stream.code = operation(input.data(), length, nullptr, &size, mode, passPhrase, GroupName, flags);
        if (stream.code != 0) {
            return stream;
        }
        Bytes output(size);
        stream.code = operation(input.data(), length, output.data(), &size, mode, passPhrase, GroupName, flags);
        if (stream.code != 0) {
            return stream;
        }
        // The output is trimmed to the size the filling call reports.
        output.resize(size);
        stream.chunks.push_back(output);
    }
    return stream;
}

// This does not check bounds: the sizes must add up to no more than plain.size().
std::vector<Bytes> cut(const Bytes& plain, const std::vector<size_t>& sizes) {
    std::vector<Bytes> pieces;
    size_t offset = 0;
    for (const size_t size : sizes) {
        pieces.emplace_back(plain.begin() + offset, plain.begin() + offset + size);
        offset += size;
    }
    return pieces;
}

Bytes joined(const std::vector<Bytes>& pieces) {
    Bytes all;
    for (const Bytes& piece : pieces) {
        all.insert(all.end(), piece.begin(), piece.end());
    }
    return all;
}

std::string encryptMessage(const std::string& text, uint32_t mode, const char* passPhrase = PassPhrase,
                           LibResult* code = nullptr) {
    uint32_t size = 0;
    LibResult result = EncryptMes(text.c_str(), nullptr, &size, mode, passPhrase, GroupName);
    std::string output(size, '\0');
    // If the size query fails, the filling call is skipped and an empty string comes back, with
    // the failure stored in *code when that is given.
    if (result == 0) {
        result = EncryptMes(text.c_str(), output.data(), &size, mode, passPhrase, GroupName);
    }
    if (code != nullptr) {
        *code = result;
    }
    return output.c_str();
}

LibResult decryptMessage(const std::string& hex, uint32_t mode, std::string& text, const char* passPhrase = PassPhrase,
                         const char* group = GroupName) {
    uint32_t size = 0;
    LibResult result = DecryptMes(hex.c_str(), nullptr, &size, mode, passPhrase, group);
    if (result != 0) {
        return result;
    }
    // The text is cut at its first NUL, dropping the terminator the filled buffer holds.
    std::string output(size, '\0');
    result = DecryptMes(hex.c_str(), output.data(), &size, mode, passPhrase, group);
    text = output.c_str();
    return result;
}

// A virtual device, connected through the callback with its PIN presented.
class Device {
public:
    explicit Device(unsigned index) : m_card(testsupport::defaultCardOptions(index)) {}

    // Same order as the device-flow fixture: the callback's card is set before ConnectToVirel,
    // then the PIN is presented.
    void connect() {
        testsupport::setTransmitCard(&m_card);
        ASSERT_EQ(ConnectToVirel(testsupport::transmitToCard, 0), 0u);
        ASSERT_EQ(VerifyPIN(std::string(testsupport::kPin).c_str(), 0), 0u);
    }

    devicesim::VirtualCard m_card;
};

class EncryptionDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_device.connect();
        // Every test starts with GroupName created on device 1, so ModeGr always has a group to
        // use.
        ASSERT_EQ(CreateGroup(GroupName, GroupPassPhrase), 0u);
    }
    void TearDown() override { testsupport::setTransmitCard(nullptr); }

    Device m_device{1};
};

TEST_F(EncryptionDeviceTest, MessagesRoundTripInEveryMode) {
    const std::string texts[] = {"Привет, мир!", std::string(700, 'x') + "конец"};
    for (const uint32_t mode : {ModeDs, ModeTt, ModeGr}) {
        for (const std::string& text : texts) {
            LibResult code = 1;
            const std::string hex = encryptMessage(text, mode, PassPhrase, &code);
            ASSERT_EQ(code, 0u) << "mode " << mode;
            // Each message costs 36 extra bytes, and the hex encoding doubles the whole. For
            // example, "Привет, мир!" is 21 UTF-8 bytes and gives 2 × (36 + 21) = 114 digits.
            EXPECT_EQ(hex.size(), 2 * (36 + text.size()));
            std::string plain;
            ASSERT_EQ(decryptMessage(hex, mode, plain), 0u) << "mode " << mode;
            EXPECT_EQ(plain, text);
        }
    }
}

TEST_F(EncryptionDeviceTest, FilesRoundTripInEveryModeWithBothCiphersAndAnyChunking) {
    // The chunkings cover a single chunk, an empty file, large chunks and uneven small chunks. The
    // empty case still yields the fixed overhead.
    const std::vector<std::vector<size_t>> chunkings = {{20}, {0}, {4096, 4096, 1000}, {13, 8, 1, 700, 5}};
    for (const uint32_t mode : {ModeDs, ModeTt, ModeGr}) {
        for (const bool hostCipher : {false, true}) {
            for (const auto& sizes : chunkings) {
                const Bytes plain =
                    scrambled(std::accumulate(sizes.begin(), sizes.end(), size_t{0}), static_cast<uint8_t>(mode));
                const Stream encrypted = runStream(EncryptFileData, cut(plain, sizes), mode, hostCipher);
                ASSERT_EQ(encrypted.code, 0u) << "mode " << mode << " host " << hostCipher;
                const Bytes whole = joined(encrypted.chunks);
                const size_t keySize = hostCipher && mode == ModeGr ? 32 : 0;
                // The stream holds 48 header bytes, 32 more only for group mode with the host
                // cipher, the data, and 4 closing bytes. Byte 4 records the host cipher and byte 5
                // is always 1.
                ASSERT_EQ(whole.size(), 48 + keySize + plain.size() + 4);
                EXPECT_EQ(whole[4], hostCipher ? 1 : 0);
                EXPECT_EQ(whole[5], 1);

                // Decryption runs without HostCipher yet succeeds on host-cipher streams, so the
                // cipher choice is read from the stream itself.
                const Stream decrypted = runStream(DecryptFileData, encrypted.chunks, mode, false);
                ASSERT_EQ(decrypted.code, 0u) << "mode " << mode << " host " << hostCipher;
                EXPECT_EQ(joined(decrypted.chunks), plain) << "mode " << mode << " host " << hostCipher;
            }
        }
    }
}

TEST_F(EncryptionDeviceTest, DamagedStreamFailsItsLastChunk) {
    const Bytes plain = scrambled(3000, 7);
    for (const bool hostCipher : {false, true}) {
        Stream encrypted = runStream(EncryptFileData, cut(plain, {1024, 1024, 952}), ModeTt, hostCipher);
        ASSERT_EQ(encrypted.code, 0u);
        // One bit of the middle chunk is flipped. The first two decryption calls still succeed,
        // and only the last chunk reports 121, which is why two chunks are collected.
        encrypted.chunks[1][100] ^= 0x20;
        const Stream decrypted = runStream(DecryptFileData, encrypted.chunks, ModeTt, false);
        EXPECT_EQ(decrypted.code, 121u) << "host " << hostCipher;
        EXPECT_EQ(decrypted.chunks.size(), 2u);
    }
}

TEST_F(EncryptionDeviceTest, WrongPassPhraseOrGroupIsRefused) {
    std::string plain;
    const std::string hex = encryptMessage("секрет", ModeDs);
    EXPECT_EQ(decryptMessage(hex, ModeDs, plain, "другая фраза"), 113u);
    // Decrypting a ModeDs cipher in ModeTt is refused with the same 113 as a wrong pass phrase.
    EXPECT_EQ(decryptMessage(hex, ModeTt, plain), 113u);

    const std::string groupHex = encryptMessage("секрет", ModeGr);
    ASSERT_EQ(CreateGroup("другая", GroupPassPhrase), 0u);
    EXPECT_EQ(decryptMessage(groupHex, ModeGr, plain, PassPhrase, "другая"), 113u);
    // Another group that exists gives 113, but a group name the card does not hold gives 117.
    EXPECT_EQ(decryptMessage(groupHex, ModeGr, plain, PassPhrase, "нет такой"), 117u);

    for (const bool hostCipher : {false, true}) {
        const Stream encrypted = runStream(EncryptFileData, {scrambled(100, 1)}, ModeDs, hostCipher);
        ASSERT_EQ(encrypted.code, 0u);
        EXPECT_EQ(runStream(DecryptFileData, encrypted.chunks, ModeDs, false, "другая фраза").code, 113u);
    }
}

TEST_F(EncryptionDeviceTest, AnotherDeviceCannotDecrypt) {
    const std::string hex = encryptMessage("только мне", ModeDs);
    const Stream encrypted = runStream(EncryptFileData, {scrambled(500, 3)}, ModeDs, true);
    ASSERT_EQ(encrypted.code, 0u);

    Device other(2);
    // connect() points the callback at the second device, so both decryptions below run on a card
    // that did not encrypt the data.
    other.connect();
    std::string plain;
    EXPECT_EQ(decryptMessage(hex, ModeDs, plain), 113u);
    EXPECT_EQ(runStream(DecryptFileData, encrypted.chunks, ModeDs, false).code, 113u);
}

}  // namespace
