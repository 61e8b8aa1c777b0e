// SPDX-License-Identifier: GPL-3.0-or-later
#include "host_cipher.h"

#include <gcrypt.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using virel::card::Gost28147;
using virel::card::GostCfb;

using Bytes = std::vector<std::uint8_t>;
using Key = std::array<std::uint8_t, Gost28147::KeySize>;

Bytes fromHex(const std::string& hex) {
    Bytes bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

Key keyFromHex(const std::string& hex) {
    const Bytes bytes = fromHex(hex);
    Key key{};
    std::copy(bytes.begin(), bytes.end(), key.begin());
    return key;
}

// libgcrypt's GOST 28147-89 in CFB mode with the same substitution box: the oracle.
class GcryptCfb {
public:
    explicit GcryptCfb(const Key& key) {
        EXPECT_EQ(gcry_cipher_open(&m_handle, GCRY_CIPHER_GOST28147, GCRY_CIPHER_MODE_CFB, 0), 0u);
        // The S-box must be chosen before the key: a reset after setkey reverts to the default one.
        EXPECT_EQ(gcry_cipher_ctl(m_handle, GCRYCTL_SET_SBOX, const_cast<char*>("1.2.643.7.1.2.5.1.1"), 0), 0u);
        EXPECT_EQ(gcry_cipher_setkey(m_handle, key.data(), key.size()), 0u);
        const std::uint8_t zeroRegister[8] = {};
        EXPECT_EQ(gcry_cipher_setiv(m_handle, zeroRegister, sizeof(zeroRegister)), 0u);
    }
    ~GcryptCfb() { gcry_cipher_close(m_handle); }

    void encrypt(Bytes& data) { EXPECT_EQ(gcry_cipher_encrypt(m_handle, data.data(), data.size(), nullptr, 0), 0u); }
    void decrypt(Bytes& data) { EXPECT_EQ(gcry_cipher_decrypt(m_handle, data.data(), data.size(), nullptr, 0), 0u); }

private:
    gcry_cipher_hd_t m_handle = nullptr;
};

Bytes randomBytes(std::mt19937& random, std::size_t size) {
    Bytes bytes(size);
    for (auto& byte : bytes) {
        byte = static_cast<std::uint8_t>(random());
    }
    return bytes;
}

Key randomKey(std::mt19937& random) {
    Key key{};
    for (auto& byte : key) {
        byte = static_cast<std::uint8_t>(random());
    }
    return key;
}

class HostCipherTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_NE(gcry_check_version(GCRYPT_VERSION), nullptr); }
};

// The Magma example of RFC 8891 with the key's 4-byte groups and the block reversed.
TEST_F(HostCipherTest, BlockMatchesMagmaKnownAnswer) {
    const Key key = keyFromHex("ccddeeff8899aabb4455667700112233f3f2f1f0f7f6f5f4fbfaf9f8fffefdfc");
    const Gost28147 cipher(key);
    const Bytes plain = fromHex("1032547698badcfe");
    std::uint8_t out[8];
    cipher.encryptBlock(plain.data(), out);
    EXPECT_EQ(Bytes(out, out + 8), fromHex("3dcad8c2e501e94e"));
}

TEST_F(HostCipherTest, CfbFirstBlockIsPlainXorEncryptedZeroRegister) {
    const Key key = keyFromHex("ccddeeff8899aabb4455667700112233f3f2f1f0f7f6f5f4fbfaf9f8fffefdfc");
    std::uint8_t gamma[8];
    const std::uint8_t zero[8] = {};
    Gost28147(key).encryptBlock(zero, gamma);

    Bytes data = fromHex("1032547698badcfe");
    const Bytes plain = data;
    GostCfb(key).encrypt(data);
    for (std::size_t i = 0; i < data.size(); ++i) {
        EXPECT_EQ(data[i], plain[i] ^ gamma[i]);
    }
}

TEST_F(HostCipherTest, CfbMatchesGcryptOnRandomKeysAndStreams) {
    std::mt19937 random(28147);
    for (int round = 0; round < 20; ++round) {
        const Key key = randomKey(random);
        const Bytes plain = randomBytes(random, 8 * (1 + random() % 600) + random() % 8);
        Bytes ours = plain;
        GostCfb(key).encrypt(ours);
        Bytes oracle = plain;
        GcryptCfb(key).encrypt(oracle);
        ASSERT_EQ(ours, oracle) << "round " << round << ", " << plain.size() << " bytes";

        GostCfb(key).decrypt(ours);
        ASSERT_EQ(ours, plain) << "round " << round;
    }
}

// Our register rule discards the unused keystream of a partial block; gcrypt keeps it. Advancing gcrypt past
// the rest of that block makes the two agree again, which checks where our register stands after the cut.
TEST_F(HostCipherTest, ChunkedStreamFollowsTheRegisterRule) {
    std::mt19937 random(89);
    for (int round = 0; round < 20; ++round) {
        const Key key = randomKey(random);
        GostCfb ours(key);
        GcryptCfb oracle(key);
        for (int chunk = 0; chunk < 12; ++chunk) {
            const Bytes plain = randomBytes(random, random() % 70);
            Bytes ourCipher = plain;
            ours.encrypt(ourCipher);
            Bytes oracleCipher = plain;
            oracle.encrypt(oracleCipher);
            ASSERT_EQ(ourCipher, oracleCipher) << "round " << round << ", chunk " << chunk;
            if (plain.size() % 8 != 0) {
                Bytes skipped(8 - plain.size() % 8, 0);
                oracle.encrypt(skipped);
            }
        }
    }
}

TEST_F(HostCipherTest, DecryptionMustCutTheStreamLikeEncryption) {
    std::mt19937 random(5830);
    const Key key = randomKey(random);
    const Bytes plain = randomBytes(random, 4096 * 3 + 13);
    const std::size_t cuts[] = {0, 5, 4096, 4101, 8203, plain.size()};

    Bytes cipher = plain;
    GostCfb encryptor(key);
    for (std::size_t i = 0; i + 1 < std::size(cuts); ++i) {
        encryptor.encrypt({cipher.data() + cuts[i], cuts[i + 1] - cuts[i]});
    }

    Bytes sameCuts = cipher;
    GostCfb decryptor(key);
    for (std::size_t i = 0; i + 1 < std::size(cuts); ++i) {
        decryptor.decrypt({sameCuts.data() + cuts[i], cuts[i + 1] - cuts[i]});
    }
    EXPECT_EQ(sameCuts, plain);

    Bytes oneCall = cipher;
    GostCfb(key).decrypt(oneCall);
    EXPECT_EQ(Bytes(oneCall.begin(), oneCall.begin() + 5), Bytes(plain.begin(), plain.begin() + 5));
    EXPECT_NE(oneCall, plain);
}

// Decryption runs many blocks at once and, for large calls, over several threads: every way of running it must give
// libgcrypt's plain text, whatever the length (whole lane groups, a few blocks more, a partial block), in place or
// into another buffer.
TEST_F(HostCipherTest, DecryptionMatchesGcryptAcrossLengthsAndThreads) {
    struct Case {
        std::size_t length;
        unsigned threads;
    };
    constexpr std::size_t Large = 4 * GostCfb::MinParallelBytes;
    const Case cases[] = {
        {0, 1},          {7, 1},
        {8, 1},          {15 * 8, 1},
        {16 * 8, 1},     {17 * 8 + 3, 1},
        {40 * 8 + 5, 1}, {4096 + 3, 1},
        {Large, 1},      {Large, 2},
        {Large + 5, 3},  {Large + 4096 + 1, 7},
        {Large - 8, 0},  {2 * GostCfb::MinParallelBytes - 1, 0},
    };
    std::mt19937 random(2814789);
    for (const Case& c : cases) {
        const Key key = randomKey(random);
        const Bytes plain = randomBytes(random, c.length);
        Bytes cipher = plain;
        GcryptCfb(key).encrypt(cipher);
        Bytes oracle = cipher;
        GcryptCfb(key).decrypt(oracle);
        ASSERT_EQ(oracle, plain);

        Bytes inPlace = cipher;
        GostCfb(key).decrypt(inPlace, inPlace, c.threads);
        EXPECT_EQ(inPlace, plain) << c.length << " bytes in place, " << c.threads << " threads";

        Bytes apart(c.length, 0xEE);
        GostCfb(key).decrypt(cipher, apart, c.threads);
        EXPECT_EQ(apart, plain) << c.length << " bytes apart, " << c.threads << " threads";
    }
}

// The visitor of a decryption sees every byte of cipher text once, as cipher text even in place, whether the pieces
// run on one thread or on several.
TEST_F(HostCipherTest, DecryptionShowsEachPieceOfCipherTextBeforeDecryptingIt) {
    std::mt19937 random(404);
    for (const unsigned threads : {1u, 4u}) {
        const Key key = randomKey(random);
        const Bytes cipher = randomBytes(random, 5 * GostCfb::PieceBytes + 13);
        Bytes data = cipher;
        Bytes seen(cipher.size(), 0);
        std::vector<int> visits(cipher.size(), 0);
        GostCfb(key).decrypt(data, data, threads, [&](std::size_t offset, std::span<const std::uint8_t> piece) {
            std::copy(piece.begin(), piece.end(), seen.begin() + static_cast<std::ptrdiff_t>(offset));
            for (std::size_t i = 0; i < piece.size(); ++i) {
                ++visits[offset + i];
            }
        });
        EXPECT_EQ(seen, cipher) << threads << " threads";
        EXPECT_EQ(std::count(visits.begin(), visits.end(), 1), static_cast<std::ptrdiff_t>(cipher.size()));
        Bytes plain = cipher;
        GostCfb(key).decrypt(plain, plain, 1);
        EXPECT_EQ(data, plain) << threads << " threads";
    }
}

// Processors without AVX2 take the plain-register path; this one may not, unless told.
TEST_F(HostCipherTest, PlainRegisterDecryptionMatchesTheVectorOne) {
    std::mt19937 random(1989);
    for (const std::size_t blocks : {1u, 7u, 8u, 16u, 23u, 64u, 517u}) {
        const Key key = randomKey(random);
        const Bytes cipher = randomBytes(random, blocks * 8);
        const std::uint32_t previous[2] = {static_cast<std::uint32_t>(random()), static_cast<std::uint32_t>(random())};
        const Gost28147 block(key);
        Bytes vector(cipher.size());
        Bytes plain(cipher.size());
        block.decryptCfbBlocks(previous, cipher.data(), vector.data(), blocks, true);
        block.decryptCfbBlocks(previous, cipher.data(), plain.data(), blocks, false);
        EXPECT_EQ(vector, plain) << blocks << " blocks";

        // The first block's keystream comes from `previous`, the others' from the cipher block before them.
        std::uint8_t previousBytes[8];
        for (int i = 0; i < 8; ++i) {
            previousBytes[i] = static_cast<std::uint8_t>(previous[i / 4] >> (8 * (i % 4)));
        }
        std::uint8_t gamma[8];
        block.encryptBlock(previousBytes, gamma);
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(plain[i], cipher[i] ^ gamma[i]) << blocks << " blocks, byte " << i;
        }
    }
}

// A stream decrypted in chunks cut anywhere (also inside a block), some large enough to be split over threads, gives
// what encryption cut at the same places took in; the whole stream, cut only at multiples of 8, is libgcrypt's.
TEST_F(HostCipherTest, ChunkedDecryptionUndoesChunkedEncryption) {
    std::mt19937 random(3111);
    for (int round = 0; round < 6; ++round) {
        const Key key = randomKey(random);
        const bool wholeBlocks = round % 2 == 0;
        std::vector<std::size_t> cuts{0};
        for (int chunk = 0; chunk < 8; ++chunk) {
            std::size_t length =
                random() % 3 == 0 ? 2 * GostCfb::MinParallelBytes + random() % 100000 : random() % 5000;
            if (wholeBlocks) {
                length -= length % 8;
            }
            cuts.push_back(cuts.back() + length);
        }
        const Bytes plain = randomBytes(random, cuts.back());
        Bytes cipher = plain;
        GostCfb encryptor(key);
        for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
            encryptor.encrypt({cipher.data() + cuts[i], cuts[i + 1] - cuts[i]});
        }
        if (wholeBlocks) {
            Bytes oracle = plain;
            GcryptCfb(key).encrypt(oracle);
            ASSERT_EQ(cipher, oracle) << "round " << round;
        }
        Bytes decrypted(cipher.size());
        GostCfb decryptor(key);
        for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
            const std::size_t length = cuts[i + 1] - cuts[i];
            decryptor.decrypt({cipher.data() + cuts[i], length}, {decrypted.data() + cuts[i], length}, 0);
        }
        ASSERT_EQ(decrypted, plain) << "round " << round;
    }
}

}  // namespace
