#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace virel::card {

// GOST 28147-89 block cipher with the id-tc26-gost-28147-param-Z substitution, encryption direction only.
// Byte order: key bytes 0-3 form K0 (little-endian words); a block is N1 (bytes 0-3) and N2 (bytes 4-7),
// and the result is written back as N2' then N1'.
class Gost28147 {
public:
    static constexpr std::size_t KeySize = 32;
    static constexpr std::size_t BlockSize = 8;

    explicit Gost28147(std::span<const std::uint8_t, KeySize> key);
    ~Gost28147();
    Gost28147(const Gost28147&) = delete;
    Gost28147& operator=(const Gost28147&) = delete;

    void encryptBlock(const std::uint8_t* in, std::uint8_t* out) const;
    // The same on a block held as its two little-endian words (bytes 0-3, bytes 4-7), in place.
    void encryptBlockWords(std::uint32_t block[2]) const;

private:
    std::array<std::uint32_t, 8> m_key{};
};

// Cipher feedback with full 64-bit feedback. A call that ends in a partial block of n bytes uses the first n
// bytes of the encrypted register and leaves the register as those n cipher bytes followed by the rest of the
// encrypted register, so both sides must cut a stream at the same places when a cut is not a multiple of 8.
class GostCfb {
public:
    // The register starts as eight zero bytes.
    explicit GostCfb(std::span<const std::uint8_t, Gost28147::KeySize> key);
    ~GostCfb();
    GostCfb(const GostCfb&) = delete;
    GostCfb& operator=(const GostCfb&) = delete;

    void encrypt(std::span<std::uint8_t> data);
    void decrypt(std::span<std::uint8_t> data);

private:
    // Encrypts the register, XORs its first data.size() bytes (at most 8) into data, feeds the cipher bytes back.
    void partialBlock(std::span<std::uint8_t> data, bool decrypting);

    Gost28147 m_cipher;
    std::uint32_t m_register[2] = {0, 0};
};

}  // namespace virel::card
