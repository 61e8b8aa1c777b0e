// SPDX-License-Identifier: GPL-3.0-or-later
#include "crypto.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>

#include <stdexcept>

namespace devicesim {

namespace {

// Sealed data is laid out as a 12-byte nonce, then the ciphertext, then a 16-byte tag. For
// example, 10 plain bytes seal to 38.
constexpr size_t kGcmNonceSize = 12;
constexpr size_t kGcmTagSize = 16;

struct CipherContextDeleter {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter>;

// Throws instead of returning a null context.
CipherContext newCipherContext() {
    CipherContext context(EVP_CIPHER_CTX_new());
    if (!context) {
        throw std::runtime_error("out of memory for a cipher context");
    }
    return context;
}

// OpenSSL reports success as 1; any other value throws with the given message.
void require(int openSslResult, const char* what) {
    if (openSslResult != 1) {
        throw std::runtime_error(what);
    }
}

}  // namespace

// A count of zero returns an empty vector without calling RAND_bytes.
Bytes randomBytes(size_t count) {
    Bytes bytes(count);
    if (count > 0) {
        require(RAND_bytes(bytes.data(), static_cast<int>(count)), "random generator failed");
    }
    return bytes;
}

Key randomKey() {
    Key key;
    require(RAND_bytes(key.data(), static_cast<int>(key.size())), "random generator failed");
    return key;
}

// HKDF with SHA-256. The salt is set only when it is non-empty. The context is freed on both
// paths, and the derived length must equal the one requested, or the call throws.
Bytes deriveKeyMaterial(std::span<const uint8_t> secret, std::span<const uint8_t> salt, std::span<const uint8_t> info,
                        size_t length) {
    Bytes output(length);
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_id(EVP_PKEY_HKDF, nullptr);
    bool ok = context != nullptr && EVP_PKEY_derive_init(context) == 1 &&
              EVP_PKEY_CTX_set_hkdf_md(context, EVP_sha256()) == 1 &&
              (salt.empty() || EVP_PKEY_CTX_set1_hkdf_salt(context, salt.data(), static_cast<int>(salt.size())) == 1) &&
              EVP_PKEY_CTX_set1_hkdf_key(context, secret.data(), static_cast<int>(secret.size())) == 1 &&
              EVP_PKEY_CTX_add1_hkdf_info(context, info.data(), static_cast<int>(info.size())) == 1;
    size_t outputLength = length;
    ok = ok && EVP_PKEY_derive(context, output.data(), &outputLength) == 1 && outputLength == length;
    EVP_PKEY_CTX_free(context);
    if (!ok) {
        throw std::runtime_error("key derivation failed");
    }
    return output;
}

// One-shot HMAC. The MAC must come out exactly 32 bytes, or the call throws.
Key hmacSha256(std::span<const uint8_t> key, std::span<const uint8_t> data) {
    Key mac;
    unsigned int macLength = 0;
    if (HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), data.data(), data.size(), mac.data(),
             &macLength) == nullptr ||
        macLength != mac.size()) {
        throw std::runtime_error("HMAC failed");
    }
    return mac;
}

// Different sizes compare unequal at once. For equal sizes, the comparison time does not depend on
// the content.
bool constantTimeEqual(std::span<const uint8_t> a, std::span<const uint8_t> b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// The span aliases the text's memory and must not outlive it.
std::span<const uint8_t> asBytes(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

struct StreamCipher::Context {
    CipherContext cipher = newCipherContext();
};

// AES-256-CTR with the counter block starting at zero. Each apply continues from where the last
// one stopped.
StreamCipher::StreamCipher(const Key& key) : m_context(std::make_unique<Context>()) {
    const std::array<uint8_t, 16> counter{};
    require(EVP_EncryptInit_ex(m_context->cipher.get(), EVP_aes_256_ctr(), nullptr, key.data(), counter.data()),
            "stream cipher set-up failed");
}

StreamCipher::~StreamCipher() = default;

// CTR output is as long as the input, and the same call both enciphers and deciphers.
Bytes StreamCipher::apply(std::span<const uint8_t> input) {
    Bytes output(input.size());
    int written = 0;
    require(EVP_EncryptUpdate(m_context->cipher.get(), output.data(), &written, input.data(),
                              static_cast<int>(input.size())),
            "stream cipher failed");
    return output;
}

Bytes seal(const Key& key, std::span<const uint8_t> plain, std::span<const uint8_t> associated) {
    Bytes sealed = randomBytes(kGcmNonceSize);
    sealed.resize(kGcmNonceSize + plain.size() + kGcmTagSize);
    CipherContext context = newCipherContext();
    int written = 0;
    require(EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.data(), sealed.data()), "seal set-up");
    // Associated data goes in with a null output buffer, so it is authenticated but not written.
    require(EVP_EncryptUpdate(context.get(), nullptr, &written, associated.data(), static_cast<int>(associated.size())),
            "seal associated data");
    require(EVP_EncryptUpdate(context.get(), sealed.data() + kGcmNonceSize, &written, plain.data(),
                              static_cast<int>(plain.size())),
            "seal");
    // GCM final adds no bytes; written from the update serves only as the offset.
    require(EVP_EncryptFinal_ex(context.get(), sealed.data() + kGcmNonceSize + written, &written), "seal final");
    require(EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, kGcmTagSize,
                                sealed.data() + kGcmNonceSize + plain.size()),
            "seal tag");
    return sealed;
}

// Input shorter than 28 bytes, the nonce plus the tag, cannot be sealed data. For example, 38
// bytes open to 10.
std::optional<Bytes> open(const Key& key, std::span<const uint8_t> sealed, std::span<const uint8_t> associated) {
    if (sealed.size() < kGcmNonceSize + kGcmTagSize) {
        return std::nullopt;
    }
    const size_t cipherSize = sealed.size() - kGcmNonceSize - kGcmTagSize;
    Bytes plain(cipherSize);
    Bytes tag(sealed.end() - kGcmTagSize, sealed.end());
    CipherContext context = newCipherContext();
    int written = 0;
    require(EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.data(), sealed.data()), "open set-up");
    require(EVP_DecryptUpdate(context.get(), nullptr, &written, associated.data(), static_cast<int>(associated.size())),
            "open associated data");
    require(EVP_DecryptUpdate(context.get(), plain.data(), &written, sealed.data() + kGcmNonceSize,
                              static_cast<int>(cipherSize)),
            "open");
    // The tag must be set before the final call, which checks it.
    require(EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, kGcmTagSize, tag.data()), "open tag");
    // A failed final means the tag did not match. The partial plaintext is wiped and nothing is
    // returned.
    if (EVP_DecryptFinal_ex(context.get(), plain.data() + written, &written) != 1) {
        OPENSSL_cleanse(plain.data(), plain.size());
        return std::nullopt;
    }
    return plain;
}

}  // namespace devicesim
