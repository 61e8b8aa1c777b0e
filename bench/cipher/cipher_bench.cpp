// SPDX-License-Identifier: GPL-3.0-or-later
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

// 64 MiB (64 << 20 bytes) is processed in place by every iteration of each cipher benchmark, and
// the byte count each one reports is its iteration count times this size.
constexpr std::size_t BufferSize = 64u << 20;
// These strings tie each registration to its lookup in RatioReporter; BareChunkName and
// FileChunkName must match the names that file_chunk_bench.cpp registers, or those figures read as
// 0 and their line is not printed.
constexpr char OursEncryptName[] = "HostCipherCfbEncrypt";
constexpr char GcryptEncryptName[] = "GcryptCfbEncrypt";
constexpr char OursDecryptName[] = "HostCipherCfbDecrypt1Thread";
constexpr char OursThreadedName[] = "HostCipherCfbDecryptThreaded";
constexpr char GcryptDecryptName[] = "GcryptCfbDecrypt";
constexpr char BareChunkName[] = "BareCipher10MiBRoundTrip";
constexpr char FileChunkName[] = "FileChunk10MiBRoundTrip";

using Key = std::array<std::uint8_t, Gost28147::KeySize>;

// The key is built once, on the first call: byte i is i*37+11 taken modulo 256, so k[0]=11,
// k[1]=48 and k[7]=270-256=14.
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

// One buffer for all, so every cipher sees the same bytes in the same memory.
std::vector<std::uint8_t>& sharedBuffer() {
    // The cipher runs overwrite this buffer in place, so after the first iteration each run works
    // on whatever the previous run left behind.
    static std::vector<std::uint8_t> buffer(BufferSize, 0x5A);
    return buffer;
}

void hostCipherEncrypt(benchmark::State& state) {
    auto& buffer = sharedBuffer();
    for (auto _ : state) {
        // A fresh GostCfb each iteration starts every pass from the same cipher state, and the
        // construction itself is timed along with the encryption.
        GostCfb cfb(benchKey());
        cfb.encrypt(buffer);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * BufferSize);
}

// Argument: the most threads the decryption may use, 0 for all the process may run on.
void hostCipherDecrypt(benchmark::State& state) {
    auto& buffer = sharedBuffer();
    // The argument comes from Arg() in the registrations: 1 for the single-thread run and 0 for
    // the threaded one.
    const auto threads = static_cast<unsigned>(state.range(0));
    for (auto _ : state) {
        GostCfb cfb(benchKey());
        cfb.decrypt(buffer, buffer, threads);
        benchmark::DoNotOptimize(buffer.data());
    }
    // A 0 is resolved through availableThreads, so the counter always shows a real thread count.
    state.counters["threads"] = threads == 0 ? GostCfb::availableThreads() : threads;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * BufferSize);
}

// The template parameter picks the direction at compile time, so both libgcrypt runs share the
// same setup code.
template <bool Decrypting>
void gcryptCfb(benchmark::State& state) {
    auto& buffer = sharedBuffer();
    for (auto _ : state) {
        gcry_cipher_hd_t handle = nullptr;
        // An 8-byte all-zero register is used as the IV, matching the 8-byte GOST block.
        const std::uint8_t zeroRegister[8] = {};
        // The S-box goes before the key: a reset after setkey would revert to the default one.
        bool ran = gcry_cipher_open(&handle, GCRY_CIPHER_GOST28147, GCRY_CIPHER_MODE_CFB, 0) == 0 &&
                   gcry_cipher_ctl(handle, GCRYCTL_SET_SBOX, const_cast<char*>("1.2.643.7.1.2.5.1.1"), 0) == 0 &&
                   gcry_cipher_setkey(handle, benchKey().data(), benchKey().size()) == 0 &&
                   gcry_cipher_setiv(handle, zeroRegister, sizeof(zeroRegister)) == 0;
        // The && chain short-circuits, so the cipher call is made only when every setup step
        // returned 0.
        ran = ran && (Decrypting ? gcry_cipher_decrypt(handle, buffer.data(), buffer.size(), nullptr, 0)
                                 : gcry_cipher_encrypt(handle, buffer.data(), buffer.size(), nullptr, 0)) == 0;
        // The handle is closed before the failure check, so it is released on the error path as
        // well.
        gcry_cipher_close(handle);
        if (!ran) {
            state.SkipWithError("libgcrypt refused GOST 28147-89 with param Z");
            return;
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * BufferSize);
}

// Wall-clock time throughout: the threaded decryption's work is not on the calling thread's CPU clock.
BENCHMARK(hostCipherEncrypt)->Name(OursEncryptName)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(gcryptCfb<false>)->Name(GcryptEncryptName)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(hostCipherDecrypt)->Name(OursDecryptName)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
// Arg(0) lets the decryption use every thread available to the process.
BENCHMARK(hostCipherDecrypt)
    ->Name(OursThreadedName)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0)
    ->UseRealTime();
BENCHMARK(gcryptCfb<true>)->Name(GcryptDecryptName)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

// After the runs, prints the ratios to libgcrypt and what the file operations add to the bare cipher, from the
// median of the repetitions (or the one run when there is one).
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // The console output is printed first, then each run's bytes_per_second is stored as decimal
    // MB/s: 2.5e8 bytes/s becomes 250.0. Median aggregates go to m_median and plain runs to
    // m_single; other aggregates such as mean are ignored.
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const auto bytesPerSecond = run.counters.find("bytes_per_second");
            if (bytesPerSecond == run.counters.end()) {
                continue;
            }
            // Keys use function_name alone, without the Arg suffix, so they match the Name()
            // strings; a later repetition overwrites an earlier one in m_single.
            const std::string name = run.run_name.function_name;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                m_median[name] = bytesPerSecond->second.value / 1e6;
            } else if (run.run_type == Run::RT_Iteration) {
                m_single[name] = bytesPerSecond->second.value / 1e6;
            }
        }
    }

    // A missing or skipped benchmark yields 0 from megabytesPerSecond, and the lambda then prints
    // nothing for that line.
    void Finalize() override {
        ConsoleReporter::Finalize();
        const double gcryptEncrypt = megabytesPerSecond(GcryptEncryptName);
        const double gcryptDecrypt = megabytesPerSecond(GcryptDecryptName);
        const auto ratio = [](const char* what, double ours, double theirs) {
            if (ours > 0 && theirs > 0) {
                std::printf("%-34s ours %7.1f MB/s, libgcrypt %5.1f MB/s, ours/libgcrypt %5.2f\n", what, ours, theirs,
                            ours / theirs);
            }
        };
        std::printf("GOST 28147-89 CFB, 64 MiB in memory:\n");
        ratio("  encryption", megabytesPerSecond(OursEncryptName), gcryptEncrypt);
        ratio("  decryption, one thread", megabytesPerSecond(OursDecryptName), gcryptDecrypt);
        const std::string threaded = "  decryption, " + std::to_string(GostCfb::availableThreads()) + " threads";
        ratio(threaded.c_str(), megabytesPerSecond(OursThreadedName), gcryptDecrypt);
        const double bareChunk = megabytesPerSecond(BareChunkName);
        const double fileChunk = megabytesPerSecond(FileChunkName);
        if (bareChunk > 0 && fileChunk > 0) {
            // The overhead is bare/file - 1: with a bare rate of 200 MB/s and a file rate of 160
            // MB/s it prints 25.0%, the extra time per byte that the file path takes.
            std::printf("File chunk of 10 MiB, host cipher: %.1f MB/s, bare cipher %.1f MB/s, overhead %.1f%%\n",
                        fileChunk, bareChunk, 100.0 * (bareChunk / fileChunk - 1.0));
        }
    }

private:
    // A median is preferred whenever one exists, falling back to the single-run figure; a name
    // absent from both maps gives 0.
    double megabytesPerSecond(const std::string& name) const {
        for (const auto* figures : {&m_median, &m_single}) {
            if (const auto found = figures->find(name); found != figures->end()) {
                return found->second;
            }
        }
        return 0.0;
    }

    std::map<std::string, double> m_median;
    std::map<std::string, double> m_single;
};

}  // namespace

int main(int argc, char** argv) {
    // libgcrypt must be initialised this way before any cipher call; the check fails if the loaded
    // library is older than the headers.
    if (!gcry_check_version(GCRYPT_VERSION)) {
        return 1;
    }
    // By default three rounds of every benchmark in shuffled order, so that a change in the machine's load
    // falls on all of them alike; flags on the command line come later and win.
    std::vector<char*> arguments(argv, argv + argc);
    // The defaults live in these strings because arguments holds only pointers into them, which
    // must stay valid through Initialize.
    std::string repetitions = "--benchmark_repetitions=3";
    std::string interleaving = "--benchmark_enable_random_interleaving=true";
    arguments.insert(arguments.begin() + 1, {repetitions.data(), interleaving.data()});
    int count = static_cast<int>(arguments.size());
    // Initialize strips the flags it recognises and lowers count; anything left over is treated as
    // an error just below.
    benchmark::Initialize(&count, arguments.data());
    if (benchmark::ReportUnrecognizedArguments(count, arguments.data())) {
        return 1;
    }
    RatioReporter reporter;
    // Passing the custom reporter is what makes the ratio summary appear after the standard table.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
