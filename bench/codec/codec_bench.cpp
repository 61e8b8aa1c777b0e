// SPDX-License-Identifier: GPL-3.0-or-later
// The codec must never be the bottleneck of the file pipeline: a 10 MiB chunk has to cross the channel much faster
// than the cipher can encrypt it (goal: round trip >= 350 MB/s).
#include <benchmark/benchmark.h>
#include <hostkit/channel_client.h>
#include <hostkit/method_channel.h>
#include <hostkit/plugin_host.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

constexpr size_t kChunkBytes = 10 * 1024 * 1024;

// Every allocation that can hold the whole payload is a copy of it (or a regrowth, which copies it too).
std::atomic<size_t> g_payloadSize{SIZE_MAX};
std::atomic<int64_t> g_payloadSizedAllocations{0};

hostkit::EncodableValue fileChunkArguments() {
    std::vector<uint8_t> chunk(kChunkBytes);
    for (size_t index = 0; index < chunk.size(); ++index) chunk[index] = static_cast<uint8_t>(index * 131 + 7);
    return hostkit::EncodableMap{{"data", std::move(chunk)},
                                 {"path", "/tmp/virel_nx/report.pdf.vnx"},
                                 {"mode", int32_t{3}},
                                 {"flags", int32_t{0x101}}};
}

class PayloadCopies {
public:
    PayloadCopies() {
        g_payloadSizedAllocations = 0;
        g_payloadSize = kChunkBytes;
    }
    ~PayloadCopies() { g_payloadSize = SIZE_MAX; }

    void report(benchmark::State& state) const {
        state.counters["payload_copies"] = benchmark::Counter(static_cast<double>(g_payloadSizedAllocations.load()),
                                                              benchmark::Counter::kAvgIterations);
        state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kChunkBytes));
    }
};

// Encode and decode of the method call that carries one chunk: what each side of the channel does with it.
void BM_MethodCallRoundTrip(benchmark::State& state) {
    const hostkit::StandardCodec& codec = hostkit::StandardCodec::instance();
    const hostkit::EncodableValue arguments = fileChunkArguments();
    const PayloadCopies copies;
    bool same = true;
    for (auto _ : state) {
        const std::vector<uint8_t> bytes = codec.encodeMethodCall("EncryptFile", arguments);
        auto call = codec.decodeMethodCall(bytes);
        benchmark::DoNotOptimize(call);
        same = same && std::holds_alternative<hostkit::MethodCall>(call) &&
               *std::get<hostkit::MethodCall>(call).arguments() == arguments;
    }
    if (!same) state.SkipWithError("the call decoded to another value");
    copies.report(state);
}
BENCHMARK(BM_MethodCallRoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime();

// Times calls through the host to a platform-thread handler; every answer must be the expected one.
void callThroughTheHost(benchmark::State& state, hostkit::MethodCallHandler handler,
                        const hostkit::EncodableValue& arguments, const hostkit::EncodableValue& expected) {
    hostkit::PluginHost host;
    const hostkit::MethodChannel channel(host.messenger(), "bench", &hostkit::StandardCodec::instance());
    channel.SetMethodCallHandler(std::move(handler));
    const hostkit::ChannelClient client(host.messenger(), "bench");
    const PayloadCopies copies;
    for (auto _ : state) {
        hostkit::InvokeResult result = client.invokeMethod("EncryptFile", arguments);
        if (!result.ok() || result.value() != expected) {
            state.SkipWithError(result.ok() ? "another answer than expected" : result.error().message.c_str());
            return;
        }
        benchmark::DoNotOptimize(result);
    }
    copies.report(state);
}

// The whole way through the host: the call to a platform thread handler, and the chunk back as its reply.
void BM_ChannelEchoRoundTrip(benchmark::State& state) {
    const hostkit::EncodableValue arguments = fileChunkArguments();
    callThroughTheHost(
        state,
        [](const hostkit::MethodCall& call, std::unique_ptr<hostkit::MethodResult> result) {
            result->Success(*call.arguments());
        },
        arguments, arguments);
}
BENCHMARK(BM_ChannelEchoRoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime();

// The way a file chunk goes: lent by a caller that waits, read in place by the handler, which answers with a small
// value as the device channel does (here the chunk's last byte).
void BM_LentChunkThroughTheHost(benchmark::State& state) {
    const hostkit::EncodableValue owned = fileChunkArguments();
    const auto& chunk = std::get<std::vector<uint8_t>>(std::get<hostkit::EncodableMap>(owned).at("data"));
    hostkit::EncodableMap lent = std::get<hostkit::EncodableMap>(owned);
    lent.at("data") = hostkit::BorrowedBytes{chunk};
    callThroughTheHost(
        state,
        [](const hostkit::MethodCall& call, std::unique_ptr<hostkit::MethodResult> result) {
            const auto bytes = hostkit::byteList(std::get<hostkit::EncodableMap>(*call.arguments()).at("data"));
            result->Success(bytes && !bytes->empty() ? static_cast<int32_t>(bytes->back()) : int32_t{-1});
        },
        lent, static_cast<int32_t>(chunk.back()));
}
BENCHMARK(BM_LentChunkThroughTheHost)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

void* operator new(size_t size) {
    if (size >= g_payloadSize.load(std::memory_order_relaxed)) ++g_payloadSizedAllocations;
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}

// GCC cannot see that the replacement new above pairs with these.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, size_t) noexcept { std::free(memory); }
#pragma GCC diagnostic pop

BENCHMARK_MAIN();
