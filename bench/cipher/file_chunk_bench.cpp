// SPDX-License-Identifier: GPL-3.0-or-later
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "card_transmit_adapter.h"
#include "devicesim/virtual_card.h"
#include "host_cipher.h"
#include "test_secrets.h"
#include "virel_card.h"

namespace {

constexpr uint32_t ChunkSize = 10u << 20;
constexpr uint32_t ModeDs = 1;
constexpr uint32_t HostCipherSingleChunk = 0x301;
constexpr char PassPhrase[] = "bench pass phrase";

// One virtual device for the whole run, connected through the transmit callback with the PIN presented.
class ConnectedDevice {
public:
    ConnectedDevice() : m_card(testsupport::defaultCardOptions()), m_scope(m_card) {
        m_ready = ConnectToVirel(testsupport::transmitToCard, 0) == 0 &&
                  VerifyPIN(std::string(testsupport::kPin).c_str(), 0) == 0;
    }
    bool ready() const { return m_ready; }

private:
    devicesim::VirtualCard m_card;
    testsupport::ScopedTransmitCard m_scope;
    bool m_ready = false;
};

ConnectedDevice& device() {
    static ConnectedDevice connected;
    return connected;
}

// One 10 MiB chunk as a whole stream (header, host cipher, CRC trailer), encrypted and decrypted back.
void fileChunkRoundTrip(benchmark::State& state) {
    if (!device().ready()) {
        state.SkipWithError("the virtual device did not connect");
        return;
    }
    const std::vector<uint8_t> plain(ChunkSize, 0xA5);
    std::vector<uint8_t> encrypted(ChunkSize + 52);
    std::vector<uint8_t> decrypted(ChunkSize);
    for (auto _ : state) {
        uint32_t encryptedLength = static_cast<uint32_t>(encrypted.size());
        uint32_t decryptedLength = static_cast<uint32_t>(decrypted.size());
        if (EncryptFileData(plain.data(), ChunkSize, encrypted.data(), &encryptedLength, ModeDs, PassPhrase, nullptr,
                            HostCipherSingleChunk) != 0 ||
            DecryptFileData(encrypted.data(), encryptedLength, decrypted.data(), &decryptedLength, ModeDs, PassPhrase,
                            nullptr, HostCipherSingleChunk) != 0) {
            state.SkipWithError("a file operation failed");
            return;
        }
        benchmark::DoNotOptimize(decrypted.data());
    }
    if (decrypted != plain) {
        state.SkipWithError("the chunk did not decrypt back");
        return;
    }
    // Both directions pass every byte through the cipher once.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2 * ChunkSize);
}

// The cipher work alone of the round trip above, to tell what the file operations add to it.
void bareCipherRoundTrip(benchmark::State& state) {
    std::vector<uint8_t> buffer(ChunkSize, 0xA5);
    const std::vector<uint8_t> key(virel::card::Gost28147::KeySize, 0x3C);
    const std::span<const uint8_t, virel::card::Gost28147::KeySize> keyBytes(key.data(), key.size());
    for (auto _ : state) {
        virel::card::GostCfb(keyBytes).encrypt(buffer);
        virel::card::GostCfb(keyBytes).decrypt(buffer);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2 * ChunkSize);
}

}  // namespace

BENCHMARK(bareCipherRoundTrip)
    ->Name("BareCipher10MiBRoundTrip")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->UseRealTime();
BENCHMARK(fileChunkRoundTrip)
    ->Name("FileChunk10MiBRoundTrip")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->UseRealTime();
