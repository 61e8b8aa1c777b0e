// SPDX-License-Identifier: GPL-3.0-or-later
#include <fcntl.h>
#include <gtest/gtest.h>
#include <hostkit/channel_client.h>
#include <hostkit/method_channel.h>
#include <hostkit/plugin_host.h>
#include <poll.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTimer>
#include <chrono>
#include <future>
#include <optional>
#include <thread>

namespace hostkit {
namespace {

// Long enough for any machine: waits end as soon as their condition holds, this only stops a broken test.
constexpr std::chrono::minutes kDeadline{1};

// A call of the test plug-in's "hold", which tells the test that it is inside and stays there until the test lets
// it go (or this object ends), so a test knows a call is running without guessing how long it takes.
class HeldCall {
public:
    HeldCall() {
        // The two pipes are m_entered, which carries the plug-in's thread id to the test, and
        // m_release, which carries one byte back to let the call finish. O_CLOEXEC keeps the
        // descriptors out of any child process.
        EXPECT_EQ(::pipe2(m_entered, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(m_release, O_CLOEXEC), 0);
    }
    ~HeldCall() {
        for (const int fd : {m_entered[0], m_entered[1], m_release[0], m_release[1]}) ::close(fd);
    }
    HeldCall(const HeldCall&) = delete;
    HeldCall& operator=(const HeldCall&) = delete;

    // The plug-in gets the write end of the entered pipe and the read end of the release pipe as
    // plain integers. Descriptors are shared by every thread of the process.
    EncodableValue arguments() const { return EncodableMap{{"entered", m_entered[1]}, {"release", m_release[0]}}; }

    // The thread the call runs on, once it is inside; nothing when it does not come in by the deadline.
    std::optional<pid_t> waitUntilInside() const {
        // Waits up to kDeadline, 60000 ms, for data, then reads exactly one pid_t. A timeout, a
        // poll error or a short read all give nullopt.
        pollfd entered{m_entered[0], POLLIN, 0};
        pid_t thread = 0;
        if (::poll(&entered, 1, static_cast<int>(std::chrono::milliseconds(kDeadline).count())) != 1 ||
            ::read(m_entered[0], &thread, sizeof thread) != static_cast<ssize_t>(sizeof thread))
            return std::nullopt;
        return thread;
    }

    // Writes a single byte, the literal's terminating NUL, into the release pipe.
    void release() const { EXPECT_EQ(::write(m_release[1], "", 1), 1); }

private:
    // Each end stays −1 until pipe2 fills it in.
    int m_entered[2] = {-1, -1};
    int m_release[2] = {-1, -1};
};

// Checks the condition over and over until it holds.
template <typename Condition>
testing::AssertionResult waitUntil(Condition condition) {
    // Checks again and again with yield instead of sleeping, so it returns as soon as the
    // condition holds. The clock is checked only after each failed check.
    const auto giveUp = std::chrono::steady_clock::now() + kDeadline;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > giveUp)
            return testing::AssertionFailure() << "not so within " << kDeadline.count() << " min";
        std::this_thread::yield();
    }
    return testing::AssertionSuccess();
}

class Channels : public testing::Test {
protected:
    void SetUp() override {
        // loadPlugin returns nullopt on success and an error otherwise. Both plug-ins must be
        // loaded before the clients below are used.
        ASSERT_EQ(m_host.loadPlugin(HOSTKIT_TEST_PLUGIN), std::nullopt);
        ASSERT_EQ(m_host.loadPlugin(HOSTKIT_TEST_GUI_PLUGIN), std::nullopt);
    }

    // Runs work on another thread while this (the GUI) thread keeps its event loop going.
    template <typename Work>
    auto onWorkerThread(Work work) {
        // std::launch::async runs the work on a thread of its own. This thread polls the future
        // without blocking and runs Qt events for up to 10 ms each time, so work waiting on the
        // GUI thread can finish. get() rethrows any exception from the work.
        auto future = std::async(std::launch::async, work);
        while (future.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return future.get();
    }

    PluginHost m_host;
    // The clients are declared after m_host, so they are built after it and destroyed before it.
    // They reach the two plug-ins by channel name through its messenger.
    ChannelClient m_platform{m_host.messenger(), "hostkit_test"};
    ChannelClient m_gui{m_host.messenger(), "hostkit_test_gui"};
};

void expectError(const InvokeResult& result, std::string_view code) {
    // Because of the ASSERT, a successful result returns from this helper only, and its missing
    // error is never read.
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().code, code) << result.error().message;
}

TEST_F(Channels, EchoesAValueThroughBytes) {
    // The argument mixes a nested map and list, an int32, bytes including 0x00 and 0xFF, and an
    // int64 of 2^40, which does not fit an int32. Every type must survive the round trip.
    const EncodableValue argument =
        EncodableMap{{"a", EncodableList{int32_t{1}, std::vector<uint8_t>{0x00, 0xFF}}}, {"b", int64_t{1} << 40}};
    const InvokeResult result = m_platform.invokeMethod("echo", argument);
    ASSERT_TRUE(result.ok()) << result.error().message;
    EXPECT_TRUE(result.value() == argument);
}

TEST_F(Channels, LendsBorrowedBytesOnlyToACallItWaitsFor) {
    // One MiB filled with (index × 7 + 1) cut to a byte, so the bytes are not all one value and
    // any change shows. The buffer's address is sent as an int64 for comparison.
    std::vector<uint8_t> chunk(1 << 20);
    for (size_t index = 0; index < chunk.size(); ++index) chunk[index] = static_cast<uint8_t>(index * 7 + 1);
    const std::vector<uint8_t> original = chunk;
    const EncodableValue address = static_cast<int64_t>(reinterpret_cast<intptr_t>(chunk.data()));

    // A call that waits lends the buffer itself: the plug-in reports the same address and borrowed
    // as true.
    const InvokeResult waited = m_platform.invokeMethod("whereAreTheBytes", BorrowedBytes{chunk});
    ASSERT_TRUE(waited.ok()) << waited.error().message;
    EXPECT_TRUE(waited.value() == EncodableValue(EncodableMap{{"address", address}, {"borrowed", true}}));
    EXPECT_EQ(chunk, original) << "the lender's bytes are neither wiped nor changed by the channel";

    // A caller that does not wait cannot lend: the call carries a copy.
    std::promise<InvokeResult> later;
    // invokeMethodLater returns before the answer, so the channel sends a copy. The promise
    // carries the result out of the callback, and the reply shows borrowed as false and a
    // different address.
    m_platform.invokeMethodLater("whereAreTheBytes", BorrowedBytes{chunk},
                                 [&later](InvokeResult result) { later.set_value(std::move(result)); });
    const InvokeResult copied = later.get_future().get();
    ASSERT_TRUE(copied.ok()) << copied.error().message;
    const auto& reply = std::get<EncodableMap>(copied.value());
    EXPECT_TRUE(reply.at("borrowed") == EncodableValue(false));
    EXPECT_FALSE(reply.at("address") == address);
}

TEST_F(Channels, ReportsEachKindOfFailureAsAPlatformError) {
    // The plug-in's own error keeps its code, its message and the argument as details.
    const InvokeResult error = m_platform.invokeMethod("error", "details");
    expectError(error, "test_error");
    EXPECT_EQ(error.error().message, "the test plug-in failed on purpose");
    EXPECT_TRUE(error.error().details == EncodableValue("details"));

    // An unknown method and a method the plug-in leaves unanswered both end as kNotImplemented. A
    // channel with no handler ends as kNoHandler.
    expectError(m_platform.invokeMethod("noSuchMethod"), channel_error::kNotImplemented);
    expectError(m_platform.invokeMethod("leaveUnanswered"), channel_error::kNotImplemented);
    expectError(ChannelClient(m_host.messenger(), "nobody").invokeMethod("echo"), channel_error::kNoHandler);
}

TEST_F(Channels, ReportsUndecodableBytesInEitherDirection) {
    // This handler answers with bytes that do not decode, which the client reports as a kCodec
    // error.
    m_host.messenger()->setMessageHandler("garbage", DeliveryThread::Platform, [](ChannelMessage, BinaryReply reply) {
        reply({0x00, 0x0F});
    });
    expectError(ChannelClient(m_host.messenger(), "garbage").invokeMethod("anything"), channel_error::kCodec);

    std::promise<std::optional<std::vector<uint8_t>>> reply;
    // In the other direction, a single byte that does not decode as a method call still gets a
    // reply. It is an encoded envelope holding a PlatformError with code kCodec.
    m_host.messenger()->send("hostkit_test", std::vector<uint8_t>{0x7F},
                             [&reply](auto bytes) { reply.set_value(std::move(bytes)); });
    const auto envelope = reply.get_future().get();
    ASSERT_TRUE(envelope.has_value());
    auto decoded = StandardCodec::instance().decodeEnvelope(*envelope);
    ASSERT_TRUE(std::holds_alternative<MethodReply>(decoded));
    const auto* error = std::get_if<PlatformError>(&std::get<MethodReply>(decoded));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code, channel_error::kCodec);
}

TEST_F(Channels, TakesAnAnswerGivenLaterOnAnotherThread) {
    // The plug-in answers from another thread, and the waiting call still gets the value 42.
    const InvokeResult result = m_platform.invokeMethod("answerLater", int32_t{42});
    ASSERT_TRUE(result.ok());
    EXPECT_TRUE(result.value() == EncodableValue(int32_t{42}));
}

TEST_F(Channels, AnswersTheFirstOfTwoAnswers) {
#ifdef NDEBUG
    // Release builds keep the first answer. Debug builds abort with "answered twice", and the
    // second call makes sure the process lives long enough for that.
    const InvokeResult result = m_platform.invokeMethod("replyTwice");
    ASSERT_TRUE(result.ok());
    EXPECT_TRUE(result.value() == EncodableValue("first"));
#else
    // The first answer may arrive before the second trips the assertion; the next call waits behind it.
    EXPECT_DEATH(
        {
            m_platform.invokeMethod("replyTwice");
            m_platform.invokeMethod("echo");
        },
        "answered twice");
#endif
}

TEST_F(Channels, ServesConcurrentCallersOneCallAtATime) {
    const EncodableValue notOverlapped = EncodableMap{{"overlapped", false}};
    HeldCall first;
    HeldCall second;
    // The first call runs on a thread of its own and is held inside the plug-in. Its thread id is
    // kept for comparison.
    auto firstCall = std::async(std::launch::async, [&] { return m_platform.invokeMethod("hold", first.arguments()); });
    const auto firstThread = first.waitUntilInside();
    ASSERT_TRUE(firstThread) << "the first call did not come in";
    // Sent while the first is inside: let in before the first leaves, it would report the overlap.
    auto secondCall =
        std::async(std::launch::async, [&] { return m_platform.invokeMethod("hold", second.arguments()); });
    first.release();
    // The second call must enter only after the first is released, and on the same thread. A call
    // let in while another was inside would report overlapped as true.
    EXPECT_EQ(second.waitUntilInside(), firstThread) << "one thread serves the calls, one after the other";
    second.release();
    // Both calls must end successfully with overlapped as false.
    for (auto* call : {&firstCall, &secondCall}) {
        const InvokeResult result = call->get();
        ASSERT_TRUE(result.ok());
        EXPECT_TRUE(result.value() == notOverlapped);
    }
}

TEST_F(Channels, DeliversPlatformCallsInArrivalOrder) {
    // A hundred echo calls are sent without waiting. Replies are collected under the mutex, and
    // the promise is fulfilled after the hundredth. The check by index then shows replies came
    // back in the order they were sent.
    constexpr int32_t kCalls = 100;
    std::mutex mutex;
    std::vector<int32_t> replies;
    std::promise<void> allAnswered;
    for (int32_t index = 0; index < kCalls; ++index) {
        m_host.messenger()->send(
            "hostkit_test", StandardCodec::instance().encodeMethodCall("echo", index), [&](auto bytes) {
                auto decoded = StandardCodec::instance().decodeEnvelope(*bytes);
                bool last = false;
                {
                    std::lock_guard lock(mutex);
                    replies.push_back(std::get<int32_t>(std::get<EncodableValue>(std::get<MethodReply>(decoded))));
                    last = replies.size() == kCalls;
                }
                // Once told, the test returns and its mutex goes: the lock is given back first.
                if (last) allAnswered.set_value();
            });
    }
    // Until every reply is in, the test stays here, which keeps the captured mutex, vector and
    // promise alive.
    allAnswered.get_future().wait();
    for (int32_t index = 0; index < kCalls; ++index) EXPECT_EQ(replies[index], index);
}

TEST_F(Channels, KeepsTheGuiEventLoopRunningWhileWaiting) {
    int ticks = 0;
    QTimer timer;
    // The call stays until the timer has ticked twice: only an event loop run during the wait lets it go.
    HeldCall held;
    // The timer fires every 5 ms and releases the held call on its second tick. invokeMethod
    // blocks this thread, so the timer can tick only if the wait runs the event loop.
    QObject::connect(&timer, &QTimer::timeout, [&ticks, &held] {
        if (++ticks == 2) held.release();
    });
    timer.start(5);
    const InvokeResult result = m_platform.invokeMethod("hold", held.arguments());
    EXPECT_TRUE(result.ok());
    EXPECT_GE(ticks, 2);
}

TEST_F(Channels, DeliversGuiChannelsOnTheGuiThread) {
    // The GUI plug-in answers whether its handler ran on the GUI thread. The answer is true both
    // when called from this thread and from a worker thread, where onWorkerThread keeps events
    // running for the delivery.
    const InvokeResult fromGui = m_gui.invokeMethod("onGuiThread");
    ASSERT_TRUE(fromGui.ok());
    EXPECT_TRUE(fromGui.value() == EncodableValue(true));

    const InvokeResult fromWorker = onWorkerThread([this] { return m_gui.invokeMethod("onGuiThread"); });
    ASSERT_TRUE(fromWorker.ok());
    EXPECT_TRUE(fromWorker.value() == EncodableValue(true));
}

TEST_F(Channels, ShutdownFinishesTheRunningCallAndRefusesLaterOnes) {
    HeldCall held;
    // Shutdown runs on a thread of its own while one call is held inside the plug-in.
    auto running = std::async(std::launch::async, [&] { return m_platform.invokeMethod("hold", held.arguments()); });
    ASSERT_TRUE(held.waitUntilInside()) << "the call did not come in";
    auto shutdown = std::async(std::launch::async, [this] { m_host.shutdown(); });
    // Once the channel names are gone, shutdown has started, and new calls already get kNoHandler.
    ASSERT_TRUE(waitUntil([this] { return m_host.channelNames().empty(); })) << "the shutdown began";
    expectError(m_platform.invokeMethod("echo"), channel_error::kNoHandler);
    // A zero-length wait_for gives timeout only while shutdown is still running, because it waits
    // for the held call.
    EXPECT_EQ(shutdown.wait_for(std::chrono::seconds(0)), std::future_status::timeout) << "it waits for the call";
    // Releasing the call lets shutdown finish, and the held call still ends successfully.
    held.release();
    shutdown.get();
    EXPECT_TRUE(running.get().ok());
    EXPECT_TRUE(m_host.channelNames().empty());
    expectError(m_platform.invokeMethod("echo"), channel_error::kNoHandler);
}

}  // namespace
}  // namespace hostkit
