// SPDX-License-Identifier: GPL-3.0-or-later
// libgcrypt's GOST 28147-89 (param Z) CFB over a whole file, serially, as a program: the baseline that the file
// commands are timed against as whole processes. The key is fixed: only the time is compared.
// usage: gcrypt_gost_cfb encrypt|decrypt INPUT OUTPUT
#include <gcrypt.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 4 || (std::strcmp(argv[1], "encrypt") != 0 && std::strcmp(argv[1], "decrypt") != 0)) {
        std::fprintf(stderr, "usage: gcrypt_gost_cfb encrypt|decrypt INPUT OUTPUT\n");
        return 2;
    }
    const bool decrypting = std::strcmp(argv[1], "decrypt") == 0;
    std::FILE* in = std::fopen(argv[2], "rb");
    std::FILE* out = std::fopen(argv[3], "wb");
    if (in == nullptr || out == nullptr) {
        std::perror("gcrypt_gost_cfb");
        return 1;
    }
    gcry_check_version(nullptr);
    std::uint8_t key[32];
    for (unsigned i = 0; i < sizeof(key); ++i) key[i] = static_cast<std::uint8_t>(i * 7 + 1);
    const std::uint8_t zeroRegister[8] = {};
    gcry_cipher_hd_t handle = nullptr;
    // The S-box goes before the key: a reset after setkey would revert to the default one.
    if (gcry_cipher_open(&handle, GCRY_CIPHER_GOST28147, GCRY_CIPHER_MODE_CFB, 0) != 0 ||
        gcry_cipher_ctl(handle, GCRYCTL_SET_SBOX, const_cast<char*>("1.2.643.7.1.2.5.1.1"), 0) != 0 ||
        gcry_cipher_setkey(handle, key, sizeof(key)) != 0 || gcry_cipher_setiv(handle, zeroRegister, 8) != 0) {
        std::fprintf(stderr, "gcrypt_gost_cfb: libgcrypt refused GOST 28147-89 with param Z\n");
        return 1;
    }
    // Whole blocks until the end, so the stream is the same as from one call.
    std::vector<std::uint8_t> buffer(1 << 20);
    for (;;) {
        const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), in);
        if (got == 0) break;
        const gcry_error_t failed = decrypting ? gcry_cipher_decrypt(handle, buffer.data(), got, nullptr, 0)
                                               : gcry_cipher_encrypt(handle, buffer.data(), got, nullptr, 0);
        if (failed != 0 || std::fwrite(buffer.data(), 1, got, out) != got) return 1;
    }
    gcry_cipher_close(handle);
    return std::fclose(out) == 0 && !std::ferror(in) ? 0 : 1;
}
