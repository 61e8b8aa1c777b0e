#include "host_cipher.h"

#include "secure_buffer.h"

namespace virel::card {

namespace {

// id-tc26-gost-28147-param-Z, rows pi0..pi7 (pi0 substitutes the lowest nibble).
constexpr std::uint8_t Sbox[8][16] = {
    {12, 4, 6, 2, 10, 5, 11, 9, 14, 8, 13, 7, 0, 3, 15, 1}, {6, 8, 2, 3, 9, 10, 5, 12, 1, 14, 4, 7, 11, 13, 0, 15},
    {11, 3, 5, 8, 2, 15, 10, 13, 14, 1, 7, 4, 12, 9, 6, 0}, {12, 8, 2, 1, 13, 4, 15, 6, 7, 0, 10, 5, 3, 14, 9, 11},
    {7, 15, 5, 10, 8, 1, 6, 13, 0, 9, 3, 14, 11, 4, 2, 12}, {5, 13, 15, 6, 9, 2, 12, 10, 11, 7, 8, 1, 4, 3, 14, 0},
    {8, 14, 2, 5, 6, 9, 1, 12, 15, 4, 11, 0, 13, 10, 3, 7}, {1, 7, 14, 13, 0, 5, 8, 3, 4, 15, 10, 6, 9, 12, 11, 2},
};

using SubstitutionTables = std::array<std::array<std::uint32_t, 256>, 4>;

constexpr std::uint32_t rotateLeft11(std::uint32_t value) { return (value << 11) | (value >> 21); }

// One table per byte of the word, each mapping the byte through the two rows of its nibbles, already placed at
// its position and rotated, so the round function is four lookups and three XORs.
constexpr SubstitutionTables makeTables() {
    SubstitutionTables tables{};
    for (unsigned position = 0; position < 4; ++position) {
        for (unsigned byte = 0; byte < 256; ++byte) {
            const std::uint32_t substituted =
                (std::uint32_t{Sbox[2 * position + 1][byte >> 4]} << 4) | Sbox[2 * position][byte & 0x0F];
            tables[position][byte] = rotateLeft11(substituted << (8 * position));
        }
    }
    return tables;
}

constexpr SubstitutionTables Tables = makeTables();

// Returns target ^ f(value) as a two-level XOR tree. Left alone, the compiler folds the four lookups into one
// serial chain of XORs, which adds a cycle to every round on the only critical path of CFB encryption; the empty
// asm keeps the two halves apart (about 10% of throughput).
inline std::uint32_t applyRound(std::uint32_t target, std::uint32_t value) {
    std::uint32_t low = Tables[0][value & 0xFF] ^ Tables[1][(value >> 8) & 0xFF];
    std::uint32_t high = Tables[2][(value >> 16) & 0xFF] ^ Tables[3][value >> 24];
    low ^= target;
    __asm__("" : "+r"(low), "+r"(high));
    return low ^ high;
}

inline std::uint32_t loadLittleEndian(const std::uint8_t* bytes) {
    return std::uint32_t{bytes[0]} | (std::uint32_t{bytes[1]} << 8) | (std::uint32_t{bytes[2]} << 16) |
           (std::uint32_t{bytes[3]} << 24);
}

inline void storeLittleEndian(std::uint32_t value, std::uint8_t* bytes) {
    for (int i = 0; i < 4; ++i) {
        bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

}  // namespace

Gost28147::Gost28147(std::span<const std::uint8_t, KeySize> key) {
    for (std::size_t i = 0; i < m_key.size(); ++i) {
        m_key[i] = loadLittleEndian(key.data() + 4 * i);
    }
}

Gost28147::~Gost28147() { wipeBytes(m_key.data(), sizeof(m_key)); }

void Gost28147::encryptBlockWords(std::uint32_t block[2]) const {
    std::uint32_t n1 = block[0];
    std::uint32_t n2 = block[1];
    const std::uint32_t* k = m_key.data();
    // Unrolled into straight-line rounds: the loop bookkeeping otherwise shares the ports of the serial path.
#pragma GCC unroll 3
    for (int pass = 0; pass < 3; ++pass) {
#pragma GCC unroll 4
        for (int i = 0; i < 8; i += 2) {
            n2 = applyRound(n2, n1 + k[i]);
            n1 = applyRound(n1, n2 + k[i + 1]);
        }
    }
#pragma GCC unroll 4
    for (int i = 7; i > 0; i -= 2) {
        n2 = applyRound(n2, n1 + k[i]);
        n1 = applyRound(n1, n2 + k[i - 1]);
    }
    block[0] = n2;
    block[1] = n1;
}

void Gost28147::encryptBlock(const std::uint8_t* in, std::uint8_t* out) const {
    std::uint32_t block[2] = {loadLittleEndian(in), loadLittleEndian(in + 4)};
    encryptBlockWords(block);
    storeLittleEndian(block[0], out);
    storeLittleEndian(block[1], out + 4);
}

GostCfb::GostCfb(std::span<const std::uint8_t, Gost28147::KeySize> key) : m_cipher(key) {}

GostCfb::~GostCfb() { wipeBytes(m_register, sizeof(m_register)); }

void GostCfb::encrypt(std::span<std::uint8_t> data) {
    std::uint8_t* bytes = data.data();
    std::size_t remaining = data.size();
    for (; remaining >= Gost28147::BlockSize; remaining -= Gost28147::BlockSize, bytes += Gost28147::BlockSize) {
        m_cipher.encryptBlockWords(m_register);
        m_register[0] ^= loadLittleEndian(bytes);
        m_register[1] ^= loadLittleEndian(bytes + 4);
        storeLittleEndian(m_register[0], bytes);
        storeLittleEndian(m_register[1], bytes + 4);
    }
    if (remaining > 0) {
        partialBlock({bytes, remaining}, false);
    }
}

void GostCfb::decrypt(std::span<std::uint8_t> data) {
    std::uint8_t* bytes = data.data();
    std::size_t remaining = data.size();
    for (; remaining >= Gost28147::BlockSize; remaining -= Gost28147::BlockSize, bytes += Gost28147::BlockSize) {
        m_cipher.encryptBlockWords(m_register);
        const std::uint32_t cipher0 = loadLittleEndian(bytes);
        const std::uint32_t cipher1 = loadLittleEndian(bytes + 4);
        storeLittleEndian(m_register[0] ^ cipher0, bytes);
        storeLittleEndian(m_register[1] ^ cipher1, bytes + 4);
        m_register[0] = cipher0;
        m_register[1] = cipher1;
    }
    if (remaining > 0) {
        partialBlock({bytes, remaining}, true);
    }
}

void GostCfb::partialBlock(std::span<std::uint8_t> data, bool decrypting) {
    m_cipher.encryptBlockWords(m_register);
    std::uint8_t gamma[Gost28147::BlockSize];
    storeLittleEndian(m_register[0], gamma);
    storeLittleEndian(m_register[1], gamma + 4);
    for (std::size_t i = 0; i < data.size(); ++i) {
        const std::uint8_t cipherByte = decrypting ? data[i] : static_cast<std::uint8_t>(data[i] ^ gamma[i]);
        data[i] ^= gamma[i];
        gamma[i] = cipherByte;
    }
    m_register[0] = loadLittleEndian(gamma);
    m_register[1] = loadLittleEndian(gamma + 4);
    wipeBytes(gamma, sizeof(gamma));
}

}  // namespace virel::card
