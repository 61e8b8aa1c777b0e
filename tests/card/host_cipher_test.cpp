#include "host_cipher.h"

#include <gcrypt.h>
#include <gtest/gtest.h>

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

}  // namespace
