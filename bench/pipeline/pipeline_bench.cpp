// Fast-mode file encryption and decryption end to end (pipeline, device channel, card library, chunk writer, a
// virtual device on a private PC/SC rig) against the bare host cipher over the same amount of data.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "card_utils/interaction.h"
#include "host_cipher.h"
#include "hostkit/plugin_host.h"
#include "main_page/file_pipeline.h"
#include "pcsc_rig.h"
#include "reader_connection/reader_connection.h"
#include "test_secrets.h"

namespace {

constexpr qint64 fileSize = 256ll << 20;
constexpr int fastMode = 1;

using Clock = std::chrono::steady_clock;

// The rig, the loaded plug-in and a connected client with the PIN presented, for the whole run.
struct Bench {
    testsupport::PcscRig rig{testsupport::RigOptions{1, 1, {}}};
    hostkit::PluginHost host;
    std::unique_ptr<ReaderConnection> reader;
    QTemporaryDir dir;
    QString plain = dir.filePath(QStringLiteral("plain.bin"));
    QString encrypted = dir.filePath(QStringLiteral("plain.bin.vnx"));
    QString decrypted = dir.filePath(QStringLiteral("plain.out"));

    Bench() {
        if (const auto error = host.loadPlugin(VIREL_CARDBRIDGE_LIBRARY, "ReaderConnectionPlugin"))
            throw std::runtime_error(*error);
        reader = std::make_unique<ReaderConnection>(host.messenger(), [](int) {});
        QFile file(plain);
        file.open(QIODevice::WriteOnly);
        const QByteArray block(1 << 20, '\x5A');
        for (qint64 written = 0; written < fileSize; written += block.size()) file.write(block);
    }
};

Bench& bench() {
    static Bench instance = [] {
        testsupport::exportAdminCode();
        return Bench();
    }();
    return instance;
}

double rawCipherBytesPerSecond() {
    static const double rate = [] {
        std::vector<std::uint8_t> buffer(static_cast<size_t>(fileSize), 0x5A);
        std::array<std::uint8_t, virel::card::Gost28147::KeySize> key{};
        const auto start = Clock::now();
        virel::card::GostCfb(key).encrypt(buffer);
        benchmark::DoNotOptimize(buffer.data());
        return static_cast<double>(fileSize) / std::chrono::duration<double>(Clock::now() - start).count();
    }();
    return rate;
}

void report(benchmark::State& state, double seconds) {
    const double rate = static_cast<double>(fileSize) * static_cast<double>(state.iterations()) / seconds;
    state.counters["MB_per_s"] = rate / 1e6;
    state.counters["raw_cipher_MB_per_s"] = rawCipherBytesPerSecond() / 1e6;
    state.counters["ratio_to_raw"] = rate / rawCipherBytesPerSecond();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * fileSize);
}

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
                                const std::function<PromptVerdict(const QString&)>&) override {
            return false;
        }
    } noDialogs;
    if (setup.reader->readerConnect(noDialogs) != 0 ||
        setup.reader->readerVerifyPin(QString::fromLatin1(testsupport::kPin.data(), testsupport::kPin.size())) != 0)
        state.SkipWithError("cannot connect the virtual device");
}

void FastEncrypt256MiB(benchmark::State& state) {
    Bench& setup = bench();
    connect(setup, state);
    FilePipeline pipeline;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        pipeline.EncryptFile(nullptr, *setup.reader, setup.plain, setup.encrypted, 1, QStringLiteral("bench"), {},
                             fastMode);
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
    }
    report(state, seconds);
}

void FastDecrypt256MiB(benchmark::State& state) {
    Bench& setup = bench();
    connect(setup, state);
    FilePipeline pipeline;
    if (!QFile::exists(setup.encrypted))
        pipeline.EncryptFile(nullptr, *setup.reader, setup.plain, setup.encrypted, 1, QStringLiteral("bench"), {},
                             fastMode);
    double seconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        pipeline.DecryptFile(nullptr, *setup.reader, setup.encrypted, setup.decrypted, 1, QStringLiteral("bench"), {});
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
    }
    report(state, seconds);
}

BENCHMARK(FastEncrypt256MiB)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(FastDecrypt256MiB)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    // Channel replies on this thread are awaited in the event loop of the application object.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
