#include <benchmark/benchmark.h>
#include <gcrypt.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "host_cipher.h"

namespace {

using virel::card::Gost28147;
using virel::card::GostCfb;

constexpr std::size_t BufferSize = 64u << 20;
constexpr char OursName[] = "HostCipherCfb";
constexpr char GcryptName[] = "GcryptGost28147Cfb";
constexpr char BareChunkName[] = "BareCipher10MiBRoundTrip";
constexpr char FileChunkName[] = "FileChunk10MiBRoundTrip";

using Key = std::array<std::uint8_t, Gost28147::KeySize>;

const Key& benchKey() {
    static const Key key = [] {
        Key k{};
        for (std::size_t i = 0; i < k.size(); ++i) {
            k[i] = static_cast<std::uint8_t>(i * 37 + 11);
        }
        return k;
    }();
    return key;
}

// One buffer for both, so both ciphers see the same bytes in the same memory.
std::vector<std::uint8_t>& sharedBuffer() {
    static std::vector<std::uint8_t> buffer(BufferSize, 0x5A);
    return buffer;
}

void hostCipherEncrypt(benchmark::State& state) {
    auto& buffer = sharedBuffer();
    for (auto _ : state) {
        GostCfb cfb(benchKey());
        cfb.encrypt(buffer);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * BufferSize);
}

void gcryptEncrypt(benchmark::State& state) {
    auto& buffer = sharedBuffer();
    for (auto _ : state) {
        gcry_cipher_hd_t handle = nullptr;
        const std::uint8_t zeroRegister[8] = {};
        // The S-box goes before the key: a reset after setkey would revert to the default one.
        const bool ran = gcry_cipher_open(&handle, GCRY_CIPHER_GOST28147, GCRY_CIPHER_MODE_CFB, 0) == 0 &&
                         gcry_cipher_ctl(handle, GCRYCTL_SET_SBOX, const_cast<char*>("1.2.643.7.1.2.5.1.1"), 0) == 0 &&
                         gcry_cipher_setkey(handle, benchKey().data(), benchKey().size()) == 0 &&
                         gcry_cipher_setiv(handle, zeroRegister, sizeof(zeroRegister)) == 0 &&
                         gcry_cipher_encrypt(handle, buffer.data(), buffer.size(), nullptr, 0) == 0;
        gcry_cipher_close(handle);
        if (!ran) {
            state.SkipWithError("libgcrypt refused GOST 28147-89 with param Z");
            return;
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * BufferSize);
}

BENCHMARK(hostCipherEncrypt)->Name(OursName)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(gcryptEncrypt)->Name(GcryptName)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// After the runs, prints the ratio of the two ciphers and what the file operations add to the bare cipher.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const auto bytesPerSecond = run.counters.find("bytes_per_second");
            if (run.run_type == Run::RT_Iteration && bytesPerSecond != run.counters.end()) {
                m_megabytesPerSecond[run.run_name.function_name] = bytesPerSecond->second.value / 1e6;
            }
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        const double ours = megabytesPerSecond(OursName);
        const double gcrypt = megabytesPerSecond(GcryptName);
        const double bareChunk = megabytesPerSecond(BareChunkName);
        const double fileChunk = megabytesPerSecond(FileChunkName);
        if (ours > 0 && gcrypt > 0) {
            std::printf("GOST 28147-89 CFB, 64 MiB: ours %.1f MB/s, libgcrypt %.1f MB/s, ratio ours/libgcrypt %.2f\n",
                        ours, gcrypt, ours / gcrypt);
        }
        if (bareChunk > 0 && fileChunk > 0) {
            std::printf("File chunk of 10 MiB, host cipher: %.1f MB/s, bare cipher %.1f MB/s, overhead %.1f%%\n",
                        fileChunk, bareChunk, 100.0 * (bareChunk / fileChunk - 1.0));
        }
    }

private:
    double megabytesPerSecond(const std::string& name) const {
        const auto found = m_megabytesPerSecond.find(name);
        return found == m_megabytesPerSecond.end() ? 0.0 : found->second;
    }

    std::map<std::string, double> m_megabytesPerSecond;
};

}  // namespace

int main(int argc, char** argv) {
    if (!gcry_check_version(GCRYPT_VERSION)) {
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
