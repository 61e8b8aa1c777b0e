// SPDX-License-Identifier: GPL-3.0-or-later
#include "host_cipher.h"

#include <sched.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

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

// Byte `Index` of the word, by the plain shift and zero extension or, with BMI1, by one bit-field extraction: the
// second saves a cycle on the serial path of CFB encryption when the byte is not the lowest or highest.
template <bool Bmi, unsigned Index>
inline std::size_t byteOf(std::uint32_t value) {
#if defined(__x86_64__)
    if constexpr (Bmi && Index > 0 && Index < 3) {
        // Written as asm: GCC does not emit bextr for the shift and mask, and an intrinsic would need the whole
        // round built for BMI1. A 64-bit result spares the zero extension of the table index.
        std::uint64_t result;
        __asm__("bextr %q2, %q1, %q0" : "=r"(result) : "r"(value), "r"(std::uint64_t{8u << 8 | 8 * Index}));
        return result;
    }
#endif
    return (value >> (8 * Index)) & 0xFF;
}

// Returns target ^ f(value) as a two-level XOR tree. Left alone, the compiler folds the four lookups into one
// serial chain of XORs, which adds a cycle to every round on the only critical path of CFB encryption; the empty
// asm keeps the two halves apart (about 10% of throughput).
template <bool Bmi = false>
inline std::uint32_t applyRound(std::uint32_t target, std::uint32_t value) {
    std::uint32_t low = Tables[0][byteOf<Bmi, 0>(value)] ^ Tables[1][byteOf<Bmi, 1>(value)];
    std::uint32_t high = Tables[2][byteOf<Bmi, 2>(value)] ^ Tables[3][byteOf<Bmi, 3>(value)];
    low ^= target;
    __asm__("" : "+r"(low), "+r"(high));
    return low ^ high;
}

// The same without the barrier: with independent blocks in flight, throughput counts, not the latency of one.
inline std::uint32_t applyRoundFree(std::uint32_t target, std::uint32_t value) {
    return target ^ Tables[0][value & 0xFF] ^ Tables[1][(value >> 8) & 0xFF] ^ Tables[2][(value >> 16) & 0xFF] ^
           Tables[3][value >> 24];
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

namespace {

bool hasBmi() {
#if defined(__x86_64__)
    static const bool supported = __builtin_cpu_supports("bmi") != 0;
    return supported;
#else
    return false;
#endif
}

template <bool Bmi>
void encryptRounds(const std::uint32_t* k, std::uint32_t block[2]) {
    std::uint32_t n1 = block[0];
    std::uint32_t n2 = block[1];
    // Unrolled into straight-line rounds: the loop bookkeeping otherwise shares the ports of the serial path.
#pragma GCC unroll 3
    for (int pass = 0; pass < 3; ++pass) {
#pragma GCC unroll 4
        for (int i = 0; i < 8; i += 2) {
            n2 = applyRound<Bmi>(n2, n1 + k[i]);
            n1 = applyRound<Bmi>(n1, n2 + k[i + 1]);
        }
    }
#pragma GCC unroll 4
    for (int i = 7; i > 0; i -= 2) {
        n2 = applyRound<Bmi>(n2, n1 + k[i]);
        n1 = applyRound<Bmi>(n1, n2 + k[i - 1]);
    }
    block[0] = n2;
    block[1] = n1;
}

template <bool Bmi>
void encryptCfbChain(const std::uint32_t* key, std::uint32_t feedback[2], const std::uint8_t* in, std::uint8_t* out,
                     std::size_t blocks) {
    for (; blocks > 0; --blocks, in += Gost28147::BlockSize, out += Gost28147::BlockSize) {
        encryptRounds<Bmi>(key, feedback);
        feedback[0] ^= loadLittleEndian(in);
        feedback[1] ^= loadLittleEndian(in + 4);
        storeLittleEndian(feedback[0], out);
        storeLittleEndian(feedback[1], out + 4);
    }
}

}  // namespace

void Gost28147::encryptBlockWords(std::uint32_t block[2]) const {
    if (hasBmi()) {
        encryptRounds<true>(m_key.data(), block);
    } else {
        encryptRounds<false>(m_key.data(), block);
    }
}

void Gost28147::encryptCfbBlocks(std::uint32_t feedback[2], const std::uint8_t* in, std::uint8_t* out,
                                 std::size_t blocks) const {
    if (hasBmi()) {
        encryptCfbChain<true>(m_key.data(), feedback, in, out, blocks);
    } else {
        encryptCfbChain<false>(m_key.data(), feedback, in, out, blocks);
    }
}

namespace {

// The key word of each of the 32 rounds: K0..K7 three times, then K7..K0.
constexpr std::size_t roundKey(std::size_t round) { return round < 24 ? round % 8 : 31 - round; }

constexpr std::size_t BlockSize = Gost28147::BlockSize;

// Eight independent blocks interleaved in plain registers (more would not stay in them); low[j] and high[j] are
// block j's words and become those of its encryption.
constexpr std::size_t ScalarLanes = 8;

void encryptLanesScalar(const std::uint32_t* key, std::uint32_t* low, std::uint32_t* high) {
    std::uint32_t n1[ScalarLanes];
    std::uint32_t n2[ScalarLanes];
    std::copy_n(low, ScalarLanes, n1);
    std::copy_n(high, ScalarLanes, n2);
    for (std::size_t round = 0; round < 32; round += 2) {
        const std::uint32_t first = key[roundKey(round)];
        const std::uint32_t second = key[roundKey(round + 1)];
#pragma GCC unroll 8
        for (std::size_t j = 0; j < ScalarLanes; ++j) {
            n2[j] = applyRoundFree(n2[j], n1[j] + first);
        }
#pragma GCC unroll 8
        for (std::size_t j = 0; j < ScalarLanes; ++j) {
            n1[j] = applyRoundFree(n1[j], n2[j] + second);
        }
    }
    std::copy_n(n2, ScalarLanes, low);
    std::copy_n(n1, ScalarLanes, high);
}

// ScalarLanes blocks of CFB decryption; returns the last cipher block as the next feedback.
void decryptLanesScalar(const std::uint32_t* key, std::uint32_t feedback[2], const std::uint8_t* in,
                        std::uint8_t* out) {
    std::uint32_t low[ScalarLanes];
    std::uint32_t high[ScalarLanes];
    low[0] = feedback[0];
    high[0] = feedback[1];
    for (std::size_t j = 1; j < ScalarLanes; ++j) {
        low[j] = loadLittleEndian(in + (j - 1) * BlockSize);
        high[j] = loadLittleEndian(in + (j - 1) * BlockSize + 4);
    }
    feedback[0] = loadLittleEndian(in + (ScalarLanes - 1) * BlockSize);
    feedback[1] = loadLittleEndian(in + (ScalarLanes - 1) * BlockSize + 4);
    encryptLanesScalar(key, low, high);
    for (std::size_t j = 0; j < ScalarLanes; ++j) {
        storeLittleEndian(low[j] ^ loadLittleEndian(in + j * BlockSize), out + j * BlockSize);
        storeLittleEndian(high[j] ^ loadLittleEndian(in + j * BlockSize + 4), out + j * BlockSize + 4);
    }
    wipeBytes(low, sizeof(low));
    wipeBytes(high, sizeof(high));
}

#if defined(__x86_64__)
#define VIREL_HOST_CIPHER_AVX2 1

// The S-box rows of the high nibbles, already shifted into place.
constexpr auto HighNibbleRows = [] {
    std::array<std::array<std::uint8_t, 16>, 4> rows{};
    for (std::size_t position = 0; position < 4; ++position) {
        for (std::size_t nibble = 0; nibble < 16; ++nibble) {
            rows[position][nibble] = static_cast<std::uint8_t>(Sbox[2 * position + 1][nibble] << 4);
        }
    }
    return rows;
}();

// Eight blocks per register in 32-bit lanes. A byte shuffle substitutes 32 nibbles at once, but through one row
// only, while the row depends on the nibble's place in its word: each byte position's rows go over the whole
// word and blends keep that position's bytes.
struct Avx2Round {
    __m256i lowRows[4];
    __m256i highRows[4];
    __m256i oddBytes;
    __m256i nibbleMask;

    __attribute__((target("avx2"))) Avx2Round() {
        nibbleMask = _mm256_set1_epi8(0x0F);
        oddBytes = _mm256_set1_epi16(static_cast<short>(0xFF00));
        for (int position = 0; position < 4; ++position) {
            lowRows[position] =
                _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(Sbox[2 * position])));
            highRows[position] = _mm256_broadcastsi128_si256(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(HighNibbleRows[position].data())));
        }
    }

    // Every byte through the two rows of one byte position.
    __attribute__((target("avx2"), always_inline)) __m256i rows(int position, __m256i low, __m256i high) const {
        return _mm256_or_si256(_mm256_shuffle_epi8(lowRows[position], low),
                               _mm256_shuffle_epi8(highRows[position], high));
    }

    // target ^ f(value).
    __attribute__((target("avx2"), always_inline)) __m256i apply(__m256i target, __m256i value) const {
        const __m256i low = _mm256_and_si256(value, nibbleMask);
        const __m256i high = _mm256_and_si256(_mm256_srli_epi32(value, 4), nibbleMask);
        // Bytes 0 and 1 of each word from the first pair of positions, bytes 2 and 3 from the second.
        const __m256i lowHalf = _mm256_blendv_epi8(rows(0, low, high), rows(1, low, high), oddBytes);
        const __m256i highHalf = _mm256_blendv_epi8(rows(2, low, high), rows(3, low, high), oddBytes);
        const __m256i word = _mm256_blend_epi16(lowHalf, highHalf, 0xAA);
        const __m256i rotated = _mm256_or_si256(_mm256_slli_epi32(word, 11), _mm256_srli_epi32(word, 21));
        return _mm256_xor_si256(target, rotated);
    }
};

// Two registers of four blocks each taken apart into their words 0 and 1 (in the order a0 a2 b0 b2 | a4 a6 b4 b6
// per 128-bit half, where a and b are the blocks' words), and put back together.
__attribute__((target("avx2"), always_inline)) inline __m256i evenWords(__m256i a, __m256i b) {
    return _mm256_castps_si256(_mm256_shuffle_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), 0x88));
}
__attribute__((target("avx2"), always_inline)) inline __m256i oddWords(__m256i a, __m256i b) {
    return _mm256_castps_si256(_mm256_shuffle_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), 0xDD));
}
__attribute__((target("avx2"), always_inline)) inline __m256i firstBlocks(__m256i even, __m256i odd) {
    return _mm256_castps_si256(_mm256_unpacklo_ps(_mm256_castsi256_ps(even), _mm256_castsi256_ps(odd)));
}
__attribute__((target("avx2"), always_inline)) inline __m256i secondBlocks(__m256i even, __m256i odd) {
    return _mm256_castps_si256(_mm256_unpackhi_ps(_mm256_castsi256_ps(even), _mm256_castsi256_ps(odd)));
}

bool hasAvx2() {
    static const bool supported = __builtin_cpu_supports("avx2") != 0;
    return supported;
}

// Sixteen blocks of CFB decryption in two registers of eight (so that one's chain of shuffles overlaps the
// other's); returns the last cipher block as the next feedback. All cipher text is loaded before anything is
// stored.
constexpr std::size_t Avx2Lanes = 16;

__attribute__((target("avx2"))) void decryptLanesAvx2(const Avx2Round& f, const std::uint32_t* key,
                                                      std::uint32_t feedback[2], const std::uint8_t* in,
                                                      std::uint8_t* out) {
    __m256i cipher[4];
    __m256i shifted[4];  // the four cipher blocks before each of the above
    for (int k = 0; k < 4; ++k) {
        cipher[k] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 32 * k));
    }
    for (int k = 1; k < 4; ++k) {
        shifted[k] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 32 * k - 8));
    }
    const __m256i previous =
        _mm256_set_epi32(0, 0, 0, 0, 0, 0, static_cast<int>(feedback[1]), static_cast<int>(feedback[0]));
    shifted[0] = _mm256_blend_epi32(_mm256_permute4x64_epi64(cipher[0], 0x93), previous, 0x03);
    feedback[0] = loadLittleEndian(in + (Avx2Lanes - 1) * BlockSize);
    feedback[1] = loadLittleEndian(in + (Avx2Lanes - 1) * BlockSize + 4);

    // Words 0 and 1 of the blocks apart; the order of the blocks within a register is undone below.
    __m256i n1a = evenWords(shifted[0], shifted[1]);
    __m256i n2a = oddWords(shifted[0], shifted[1]);
    __m256i n1b = evenWords(shifted[2], shifted[3]);
    __m256i n2b = oddWords(shifted[2], shifted[3]);
#pragma GCC unroll 4
    for (std::size_t round = 0; round < 32; round += 2) {
        const __m256i first = _mm256_set1_epi32(static_cast<int>(key[roundKey(round)]));
        const __m256i second = _mm256_set1_epi32(static_cast<int>(key[roundKey(round + 1)]));
        n2a = f.apply(n2a, _mm256_add_epi32(n1a, first));
        n2b = f.apply(n2b, _mm256_add_epi32(n1b, first));
        n1a = f.apply(n1a, _mm256_add_epi32(n2a, second));
        n1b = f.apply(n1b, _mm256_add_epi32(n2b, second));
    }
    // The encrypted block is N2' then N1'.
    const __m256i keystream[4] = {firstBlocks(n2a, n1a), secondBlocks(n2a, n1a), firstBlocks(n2b, n1b),
                                  secondBlocks(n2b, n1b)};
    for (int k = 0; k < 4; ++k) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32 * k), _mm256_xor_si256(keystream[k], cipher[k]));
    }
}
#endif

}  // namespace

void Gost28147::decryptCfbBlocks(const std::uint32_t previous[2], const std::uint8_t* in, std::uint8_t* out,
                                 std::size_t blocks, bool vectorUnits) const {
    std::uint32_t feedback[2] = {previous[0], previous[1]};
#ifdef VIREL_HOST_CIPHER_AVX2
    if (vectorUnits && hasAvx2() && blocks >= Avx2Lanes) {
        const Avx2Round f;
        for (; blocks >= Avx2Lanes; blocks -= Avx2Lanes, in += Avx2Lanes * BlockSize, out += Avx2Lanes * BlockSize) {
            decryptLanesAvx2(f, m_key.data(), feedback, in, out);
        }
    }
#else
    (void)vectorUnits;
#endif
    for (; blocks >= ScalarLanes;
         blocks -= ScalarLanes, in += ScalarLanes * BlockSize, out += ScalarLanes * BlockSize) {
        decryptLanesScalar(m_key.data(), feedback, in, out);
    }
    for (; blocks > 0; --blocks, in += BlockSize, out += BlockSize) {
        encryptBlockWords(feedback);
        const std::uint32_t cipher0 = loadLittleEndian(in);
        const std::uint32_t cipher1 = loadLittleEndian(in + 4);
        storeLittleEndian(feedback[0] ^ cipher0, out);
        storeLittleEndian(feedback[1] ^ cipher1, out + 4);
        feedback[0] = cipher0;
        feedback[1] = cipher1;
    }
}

void Gost28147::encryptBlock(const std::uint8_t* in, std::uint8_t* out) const {
    std::uint32_t block[2] = {loadLittleEndian(in), loadLittleEndian(in + 4)};
    encryptBlockWords(block);
    storeLittleEndian(block[0], out);
    storeLittleEndian(block[1], out + 4);
}

namespace {

// Threads kept for the life of the process and lent to every large decryption: a file's decryption comes as a
// stream of calls, and starting a set of threads for each cost more than a call's share of the cipher.
class DecryptionPool {
public:
    static DecryptionPool& instance() {
        static DecryptionPool pool;
        return pool;
    }

    ~DecryptionPool() {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        for (std::thread& thread : m_threads) {
            thread.join();
        }
    }

    // Runs `work` on the calling thread and on up to `helpers` pool threads at once, and returns when every one
    // of them is out of it. A helper that comes late finds the work done; `work` must allow for that. Calls are
    // taken one at a time.
    void run(unsigned helpers, const std::function<void()>& work) {
        std::lock_guard caller(m_callMutex);
        grow(helpers);
        {
            std::lock_guard lock(m_mutex);
            m_work = &work;
            m_openSeats = std::min<std::size_t>(helpers, m_threads.size());
            ++m_generation;
        }
        m_wake.notify_all();
        work();
        std::unique_lock lock(m_mutex);
        m_openSeats = 0;
        m_done.wait(lock, [this] { return m_seated == 0; });
        m_work = nullptr;
    }

private:
    DecryptionPool() = default;

    void grow(unsigned wanted) {
        try {
            while (m_threads.size() < wanted) {
                m_threads.emplace_back([this] { serve(); });
            }
        } catch (const std::system_error&) {
            // No more threads to be had: the ones there are and the caller share the work.
        }
    }

    void serve() {
        std::uint64_t seen = 0;
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [&] { return m_stopping || (m_generation != seen && m_openSeats > 0); });
            if (m_stopping) {
                return;
            }
            seen = m_generation;
            --m_openSeats;
            ++m_seated;
            const std::function<void()>& work = *m_work;
            lock.unlock();
            work();
            lock.lock();
            if (--m_seated == 0) {
                m_done.notify_all();
            }
        }
    }

    std::mutex m_callMutex;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::vector<std::thread> m_threads;
    const std::function<void()>* m_work = nullptr;
    std::uint64_t m_generation = 0;
    std::size_t m_openSeats = 0;
    std::size_t m_seated = 0;
    bool m_stopping = false;
};

// Decrypts the whole blocks of `in` piece by piece on `threads` threads, each taking the next piece when it is
// done with one, so that a core slowed by other work holds the rest up by a piece at most. Every piece's register
// (the cipher block before it) is read before any thread runs: in place, it would otherwise be overwritten.
void decryptPieces(const Gost28147& cipher, const std::uint32_t previous[2], std::span<const std::uint8_t> in,
                   std::uint8_t* out, unsigned threads, const GostCfb::PieceVisitor& visit) {
    constexpr std::size_t PieceBytes = GostCfb::PieceBytes;
    const std::size_t pieces = (in.size() + PieceBytes - 1) / PieceBytes;
    std::vector<std::array<std::uint32_t, 2>> registers(pieces);
    registers[0] = {previous[0], previous[1]};
    for (std::size_t piece = 1; piece < pieces; ++piece) {
        const std::uint8_t* before = in.data() + piece * PieceBytes - BlockSize;
        registers[piece] = {loadLittleEndian(before), loadLittleEndian(before + 4)};
    }
    std::atomic<std::size_t> next{0};
    const std::function<void()> work = [&] {
        for (std::size_t piece = next++; piece < pieces; piece = next++) {
            const std::size_t offset = piece * PieceBytes;
            const std::span<const std::uint8_t> bytes = in.subspan(offset, std::min(PieceBytes, in.size() - offset));
            if (visit) {
                visit(offset, bytes);
            }
            cipher.decryptCfbBlocks(registers[piece].data(), bytes.data(), out + offset, bytes.size() / BlockSize);
        }
    };
    if (threads > 1) {
        DecryptionPool::instance().run(threads - 1, work);
    } else {
        work();
    }
}

}  // namespace

GostCfb::GostCfb(std::span<const std::uint8_t, Gost28147::KeySize> key) : m_cipher(key) {}

GostCfb::~GostCfb() { wipeBytes(m_register, sizeof(m_register)); }

unsigned GostCfb::availableThreads() {
#ifdef __linux__
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
    }
#endif
    return std::max(1u, std::thread::hardware_concurrency());
}

void GostCfb::encrypt(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
    const std::size_t blocks = in.size() / BlockSize;
    m_cipher.encryptCfbBlocks(m_register, in.data(), out.data(), blocks);
    const std::size_t done = blocks * BlockSize;
    if (done < in.size()) {
        partialBlock(in.subspan(done), out.subspan(done), false);
    }
}

void GostCfb::decrypt(std::span<const std::uint8_t> in, std::span<std::uint8_t> out, unsigned maxThreads,
                      const PieceVisitor& visit) {
    if (in.empty()) {
        return;
    }
    const std::size_t blocks = in.size() / BlockSize;
    // The last whole cipher block becomes the register; in place it is gone once decrypted.
    std::uint32_t following[2] = {m_register[0], m_register[1]};
    if (blocks > 0) {
        const std::uint8_t* last = in.data() + (blocks - 1) * BlockSize;
        following[0] = loadLittleEndian(last);
        following[1] = loadLittleEndian(last + 4);
    }
    unsigned threads = 1;
    if (in.size() >= 2 * MinParallelBytes) {
        threads = maxThreads == 0 ? availableThreads() : maxThreads;
        threads = static_cast<unsigned>(std::min<std::size_t>(threads, in.size() / MinParallelBytes));
    }
    decryptPieces(m_cipher, m_register, in, out.data(), threads, visit);
    m_register[0] = following[0];
    m_register[1] = following[1];
    const std::size_t done = blocks * BlockSize;
    if (done < in.size()) {
        partialBlock(in.subspan(done), out.subspan(done), true);
    }
}

void GostCfb::partialBlock(std::span<const std::uint8_t> in, std::span<std::uint8_t> out, bool decrypting) {
    m_cipher.encryptBlockWords(m_register);
    std::uint8_t gamma[BlockSize];
    storeLittleEndian(m_register[0], gamma);
    storeLittleEndian(m_register[1], gamma + 4);
    for (std::size_t i = 0; i < in.size(); ++i) {
        const std::uint8_t inByte = in[i];
        out[i] = static_cast<std::uint8_t>(inByte ^ gamma[i]);
        gamma[i] = decrypting ? inByte : out[i];
    }
    m_register[0] = loadLittleEndian(gamma);
    m_register[1] = loadLittleEndian(gamma + 4);
    wipeBytes(gamma, sizeof(gamma));
}

}  // namespace virel::card
