// SPDX-License-Identifier: GPL-3.0-or-later
// File encryption and decryption end to end (pipeline, device channel, card library, chunk writer, a virtual device
// on a private PC/SC rig) against the bare host cipher over the same amount of data, measured by turns in the same
// run so that a change in the machine's load falls on both.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "base/interaction.h"
#include "host_cipher.h"
#include "hostkit/plugin_host.h"
#include "main_page/file_pipeline.h"
#include "pcsc_rig.h"
#include "reader_connection/reader_connection.h"
#include "test_secrets.h"

namespace {

constexpr qint64 fileSize = 256ll << 20;
constexpr qint64 normalFileSize = 20ll << 20;
constexpr int modeDs = 1;

using Clock = std::chrono::steady_clock;

SecretText benchPassPhrase() { return SecretText(QStringLiteral("bench")); }

// The rig, the loaded plug-in and a connected client with the PIN presented, for the whole run.
struct Bench {
    testsupport::PcscRig rig{1};
    hostkit::PluginHost host;
    std::unique_ptr<ReaderConnection> reader;
    QTemporaryDir dir;
    QString plain = dir.filePath(QStringLiteral("plain.bin"));
    QString encrypted = dir.filePath(QStringLiteral("plain.bin.vnx"));
    QString decrypted = dir.filePath(QStringLiteral("plain.out"));
    QString copied = dir.filePath(QStringLiteral("plain.copy"));
    QString normalPlain = dir.filePath(QStringLiteral("normal.bin"));
    QString normalEncrypted = dir.filePath(QStringLiteral("normal.bin.vnx"));
    // The bare cipher's buffer, touched once here so that its page faults are not timed.
    std::vector<std::uint8_t> rawBuffer = std::vector<std::uint8_t>(static_cast<size_t>(fileSize), 0x5A);

    Bench() {
        if (const auto error = host.loadPlugin(VIREL_CARDBRIDGE_LIBRARY, "ReaderConnectionPlugin"))
            throw std::runtime_error(*error);
        reader = std::make_unique<ReaderConnection>(host.messenger(), [](int) {});
        writeFile(plain, fileSize);
        writeFile(normalPlain, normalFileSize);
    }

    static void writeFile(const QString& path, qint64 size) {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        const QByteArray block(1 << 20, '\x5A');
        for (qint64 written = 0; written < size; written += block.size()) file.write(block);
    }
};

Bench& bench() {
    static Bench instance = [] {
        testsupport::exportAdminCode();
        return Bench();
    }();
    return instance;
}

double secondsOf(const std::function<void()>& work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double megabytesPerSecond(qint64 bytes, double seconds) { return static_cast<double>(bytes) / seconds / 1e6; }

void connect(Bench& setup, benchmark::State& state) {
    struct : Interaction {
        QString showMessage(const QString&, const QString&, const QString&, const QString&) override {
            return answerCancel;
        }
        void openNfcPrompt(std::function<void()>) override {}
        void closeNfcPrompt() override {}
        void openProgress(const QString&) override {}
        void closeProgress() override {}
        void openFileProgress(std::function<void()>) override {}
        void updateFileProgress(double, int) override {}
        void showSnackBar(const QString&, int) override {}
        QString chooseConnection(const QString&) override { return answerUsb; }
        bool showPasswordPrompt(PasMode, const std::function<int()>&,
                                const std::function<PromptVerdict(const SecretText&)>&) override {
            return false;
        }
    } noDialogs;
    if (setup.reader->readerConnect(noDialogs) != 0 ||
        setup.reader->readerVerifyPin(SecretText::fromUtf8(testsupport::kPin)) != 0)
        state.SkipWithError("cannot connect the virtual device");
}

// What the disk side alone costs: the source read in fast-mode chunks and written to a file opened once, without
// any cipher.
void copyInChunks(const QString& from, const QString& to) {
    QFile source(from);
    QFile target(to);
    if (!source.open(QIODevice::ReadOnly) || !target.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
    QByteArray buffer(FilePipeline::fastChunkSize, Qt::Uninitialized);
    for (qint64 got = 0; (got = source.read(buffer.data(), buffer.size())) > 0;) target.write(buffer.constData(), got);
}

// A run whose result or output is wrong is no figure: the benchmark stops with the reason.
bool sameContent(const QString& first, const QString& second) {
    QFile a(first);
    QFile b(second);
    if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly) || a.size() != b.size()) return false;
    constexpr qint64 piece = 1 << 20;
    while (!a.atEnd())
        if (a.read(piece) != b.read(piece)) return false;
    return true;
}

// The pipeline throws its operation error on failure; a run is timed only around it.
bool ran(benchmark::State& state, const std::function<bool()>& operation) {
    try {
        if (operation()) return true;
    } catch (const std::exception& failure) {
        state.SkipWithError(failure.what());
        return false;
    }
    state.SkipWithError("the pipeline answered false");
    return false;
}

// Each iteration times the bare cipher over the file's size in memory, then the whole path, in turn; the counters
// are the medians over the iterations. The time column is the whole path's.
void reportTurns(benchmark::State& state, const std::vector<double>& raw, const std::vector<double>& path) {
    std::vector<double> ratios;
    for (size_t i = 0; i < raw.size(); ++i) ratios.push_back(raw[i] / path[i]);
    state.counters["MB_per_s"] = megabytesPerSecond(fileSize, median(path));
    state.counters["raw_MB_per_s"] = megabytesPerSecond(fileSize, median(raw));
    state.counters["ratio_to_raw"] = median(ratios);
}

void FastEncrypt256MiB(benchmark::State& state) {
    Bench& setup = bench();
    connect(setup, state);
    FilePipeline pipeline;
    std::vector<double> raw;
    std::vector<double> path;
    const std::array<std::uint8_t, virel::card::Gost28147::KeySize> key{};
    for (auto _ : state) {
        raw.push_back(secondsOf([&] { virel::card::GostCfb(key).encrypt(setup.rawBuffer); }));
        benchmark::DoNotOptimize(setup.rawBuffer.data());
        bool done = false;
        path.push_back(secondsOf([&] {
            done = ran(state, [&] {
                return pipeline.EncryptFile(nullptr, *setup.reader, setup.plain, setup.encrypted, modeDs,
                                            benchPassPhrase(), {}, true);
            });
        }));
        if (!done) return;
        state.SetIterationTime(path.back());
    }
    // The last encryption's output must decrypt back to the plain file.
    if (!ran(state, [&] {
            return pipeline.DecryptFile(nullptr, *setup.reader, setup.encrypted, setup.decrypted, modeDs,
                                        benchPassPhrase(), {});
        }))
        return;
    if (!sameContent(setup.plain, setup.decrypted)) return state.SkipWithError("the encryption does not decrypt back");
    reportTurns(state, raw, path);
}

// Against the bare decryption with the threads the library gives it, and against copying the file in chunks with
// no cipher at all (the bound that reading and writing the files set).
void FastDecrypt256MiB(benchmark::State& state) {
    Bench& setup = bench();
    connect(setup, state);
    FilePipeline pipeline;
    if (!QFile::exists(setup.encrypted) && !ran(state, [&] {
            return pipeline.EncryptFile(nullptr, *setup.reader, setup.plain, setup.encrypted, modeDs, benchPassPhrase(),
                                        {}, true);
        }))
        return;
    std::vector<double> raw;
    std::vector<double> path;
    std::vector<double> copy;
    const std::array<std::uint8_t, virel::card::Gost28147::KeySize> key{};
    for (auto _ : state) {
        raw.push_back(secondsOf([&] { virel::card::GostCfb(key).decrypt(setup.rawBuffer); }));
        benchmark::DoNotOptimize(setup.rawBuffer.data());
        bool done = false;
        path.push_back(secondsOf([&] {
            done = ran(state, [&] {
                return pipeline.DecryptFile(nullptr, *setup.reader, setup.encrypted, setup.decrypted, modeDs,
                                            benchPassPhrase(), {});
            });
        }));
        if (!done) return;
        if (!sameContent(setup.plain, setup.decrypted)) return state.SkipWithError("the decryption differs");
        copy.push_back(secondsOf([&] { copyInChunks(setup.encrypted, setup.copied); }));
        state.SetIterationTime(path.back());
    }
    reportTurns(state, raw, path);
    std::vector<double> toCopy;
    for (size_t i = 0; i < copy.size(); ++i) toCopy.push_back(copy[i] / path[i]);
    state.counters["copy_MB_per_s"] = megabytesPerSecond(fileSize, median(copy));
    state.counters["ratio_to_copy"] = median(toCopy);
    state.counters["threads"] = virel::card::GostCfb::availableThreads();
}

// Normal mode: every byte through the device over PC/SC, in the pipeline's small chunks. Only the throughput:
// the bare PC/SC ceiling needs its own measurement.
void NormalEncrypt20MiB(benchmark::State& state) {
    Bench& setup = bench();
    connect(setup, state);
    FilePipeline pipeline;
    std::vector<double> path;
    for (auto _ : state) {
        bool done = false;
        path.push_back(secondsOf([&] {
            done = ran(state, [&] {
                return pipeline.EncryptFile(nullptr, *setup.reader, setup.normalPlain, setup.normalEncrypted, modeDs,
                                            benchPassPhrase(), {}, false);
            });
        }));
        if (!done) return;
        state.SetIterationTime(path.back());
    }
    state.counters["MB_per_s"] = megabytesPerSecond(normalFileSize, median(path));
}

BENCHMARK(FastEncrypt256MiB)->Unit(benchmark::kMillisecond)->Iterations(10)->UseManualTime();
BENCHMARK(FastDecrypt256MiB)->Unit(benchmark::kMillisecond)->Iterations(10)->UseManualTime();
BENCHMARK(NormalEncrypt20MiB)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
    // Channel replies on this thread are awaited in the event loop of the application object.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
