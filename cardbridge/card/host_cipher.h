// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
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

    // CFB encryption of whole blocks from in to out (which may be in itself), `feedback` being the register; it is
    // left as the last cipher block.
    void encryptCfbBlocks(std::uint32_t feedback[2], const std::uint8_t* in, std::uint8_t* out,
                          std::size_t blocks) const;

    // CFB decryption of whole blocks from in to out (which may be in itself but must not overlap it otherwise),
    // `previous` being the cipher block before in[0]. No block waits for another, so many are in flight at once:
    // eight to a vector register where the processor has AVX2 (unless vectorUnits is false), else interleaved in
    // plain registers.
    void decryptCfbBlocks(const std::uint32_t previous[2], const std::uint8_t* in, std::uint8_t* out,
                          std::size_t blocks, bool vectorUnits = true) const;

private:
    std::array<std::uint32_t, 8> m_key{};
};

// Cipher feedback with full 64-bit feedback. A call that ends in a partial block of n bytes uses the first n
// bytes of the encrypted register and leaves the register as those n cipher bytes followed by the rest of the
// encrypted register, so both sides must cut a stream at the same places when a cut is not a multiple of 8.
//
// The two-span calls read `in` and write `out`, of the same size; `out` may be `in` itself but must not
// overlap it otherwise.
class GostCfb {
public:
    // Below twice this many bytes a decryption stays on the calling thread: waking other threads would cost more.
    static constexpr std::size_t MinParallelBytes = 128 * 1024;
    // Decryption goes through its input in pieces of this size (the last may be shorter), on whichever thread
    // takes them.
    static constexpr std::size_t PieceBytes = 128 * 1024;
    // Sees each piece of cipher text, by its offset in the input, on the thread that decrypts it and just before
    // (so still cipher text in place, and in the cache). Pieces come in no set order, several at once; it must not
    // throw.
    using PieceVisitor = std::function<void(std::size_t offset, std::span<const std::uint8_t> cipherText)>;

    // The register starts as eight zero bytes.
    explicit GostCfb(std::span<const std::uint8_t, Gost28147::KeySize> key);
    ~GostCfb();
    GostCfb(const GostCfb&) = delete;
    GostCfb& operator=(const GostCfb&) = delete;

    void encrypt(std::span<std::uint8_t> data) { encrypt(data, data); }
    void encrypt(std::span<const std::uint8_t> in, std::span<std::uint8_t> out);
    void decrypt(std::span<std::uint8_t> data) { decrypt(data, data); }
    // Decryption has no chain to follow (every block's keystream comes from cipher text already at hand), so a
    // large call is split over up to maxThreads threads (the caller's and those of a pool that lives as long as the
    // process); 0 means as many as the process may run on.
    void decrypt(std::span<const std::uint8_t> in, std::span<std::uint8_t> out, unsigned maxThreads = 0,
                 const PieceVisitor& visit = {});

    // The threads a decryption uses when it is told 0: the processors this process may run on.
    static unsigned availableThreads();

private:
    // Encrypts the register, XORs its first in.size() bytes (at most 8) into out, feeds the cipher bytes back.
    void partialBlock(std::span<const std::uint8_t> in, std::span<std::uint8_t> out, bool decrypting);

    Gost28147 m_cipher;
    std::uint32_t m_register[2] = {0, 0};
};

}  // namespace virel::card
