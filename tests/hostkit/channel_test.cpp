#include <gtest/gtest.h>
#include <hostkit/channel_client.h>
#include <hostkit/method_channel.h>
#include <hostkit/plugin_host.h>

#include <QCoreApplication>
#include <QTimer>
#include <atomic>
#include <future>
#include <thread>

namespace hostkit {
namespace {

class Channels : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(m_host.loadPlugin(HOSTKIT_TEST_PLUGIN), std::nullopt);
        ASSERT_EQ(m_host.loadPlugin(HOSTKIT_TEST_GUI_PLUGIN), std::nullopt);
    }

    // Runs work on another thread while this (the GUI) thread keeps its event loop going.
    template <typename Work>
    auto onWorkerThread(Work work) {
        auto future = std::async(std::launch::async, work);
        while (future.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return future.get();
    }

    PluginHost m_host;
    ChannelClient m_platform{m_host.messenger(), "hostkit_test"};
    ChannelClient m_gui{m_host.messenger(), "hostkit_test_gui"};
};

void expectError(const InvokeResult& result, std::string_view code) {
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().code, code) << result.error().message;
}

TEST_F(Channels, EchoesAValueThroughBytes) {
    const EncodableValue argument =
        EncodableMap{{"a", EncodableList{int32_t{1}, std::vector<uint8_t>{0x00, 0xFF}}}, {"b", int64_t{1} << 40}};
    const InvokeResult result = m_platform.invokeMethod("echo", argument);
    ASSERT_TRUE(result.ok()) << result.error().message;
    EXPECT_TRUE(result.value() == argument);
}

TEST_F(Channels, ReportsEachKindOfFailureAsAPlatformError) {
    const InvokeResult error = m_platform.invokeMethod("error", "details");
    expectError(error, "test_error");
    EXPECT_EQ(error.error().message, "the test plug-in failed on purpose");
    EXPECT_TRUE(error.error().details == EncodableValue("details"));

    expectError(m_platform.invokeMethod("noSuchMethod"), channel_error::kNotImplemented);
    expectError(m_platform.invokeMethod("leaveUnanswered"), channel_error::kNotImplemented);
    expectError(ChannelClient(m_host.messenger(), "nobody").invokeMethod("echo"), channel_error::kNoHandler);
}

TEST_F(Channels, ReportsUndecodableBytesInEitherDirection) {
    m_host.messenger()->setMessageHandler("garbage", DeliveryThread::Platform,
                                          [](std::vector<uint8_t>, BinaryReply reply) {
                                              reply({0x00, 0x0F});
                                          });
    expectError(ChannelClient(m_host.messenger(), "garbage").invokeMethod("anything"), channel_error::kCodec);

    std::promise<std::optional<std::vector<uint8_t>>> reply;
    m_host.messenger()->send("hostkit_test", {0x7F}, [&reply](auto bytes) { reply.set_value(std::move(bytes)); });
    const auto envelope = reply.get_future().get();
    ASSERT_TRUE(envelope.has_value());
    auto decoded = StandardCodec::instance().decodeEnvelope(*envelope);
    ASSERT_TRUE(std::holds_alternative<MethodReply>(decoded));
    const auto* error = std::get_if<PlatformError>(&std::get<MethodReply>(decoded));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code, channel_error::kCodec);
}

TEST_F(Channels, TakesAnAnswerGivenLaterOnAnotherThread) {
    const InvokeResult result = m_platform.invokeMethod("answerLater", int32_t{42});
    ASSERT_TRUE(result.ok());
    EXPECT_TRUE(result.value() == EncodableValue(int32_t{42}));
}

TEST_F(Channels, AnswersTheFirstOfTwoAnswers) {
#ifdef NDEBUG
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
    const EncodableValue argument = EncodableMap{{"ms", int32_t{150}}};
    const EncodableValue notOverlapped = EncodableMap{{"overlapped", false}};
    auto first = std::async(std::launch::async, [&] { return m_platform.invokeMethod("slow", argument); });
    auto second = std::async(std::launch::async, [&] { return m_platform.invokeMethod("slow", argument); });
    for (auto* call : {&first, &second}) {
        const InvokeResult result = call->get();
        ASSERT_TRUE(result.ok());
        EXPECT_TRUE(result.value() == notOverlapped);
    }
}

TEST_F(Channels, DeliversPlatformCallsInArrivalOrder) {
    constexpr int32_t kCalls = 100;
    std::mutex mutex;
    std::vector<int32_t> replies;
    std::promise<void> allAnswered;
    for (int32_t index = 0; index < kCalls; ++index) {
        m_host.messenger()->send(
            "hostkit_test", StandardCodec::instance().encodeMethodCall("echo", index), [&](auto bytes) {
                auto decoded = StandardCodec::instance().decodeEnvelope(*bytes);
                std::lock_guard lock(mutex);
                replies.push_back(std::get<int32_t>(std::get<EncodableValue>(std::get<MethodReply>(decoded))));
                if (replies.size() == kCalls) allAnswered.set_value();
            });
    }
    allAnswered.get_future().wait();
    for (int32_t index = 0; index < kCalls; ++index) EXPECT_EQ(replies[index], index);
}

TEST_F(Channels, KeepsTheGuiEventLoopRunningWhileWaiting) {
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start(5);
    const InvokeResult result = m_platform.invokeMethod("slow", EncodableMap{{"ms", int32_t{300}}});
    EXPECT_TRUE(result.ok());
    EXPECT_GE(ticks, 2);
}

TEST_F(Channels, DeliversGuiChannelsOnTheGuiThread) {
    const InvokeResult fromGui = m_gui.invokeMethod("onGuiThread");
    ASSERT_TRUE(fromGui.ok());
    EXPECT_TRUE(fromGui.value() == EncodableValue(true));

    const InvokeResult fromWorker = onWorkerThread([this] { return m_gui.invokeMethod("onGuiThread"); });
    ASSERT_TRUE(fromWorker.ok());
    EXPECT_TRUE(fromWorker.value() == EncodableValue(true));
}

TEST_F(Channels, ShutdownFinishesTheRunningCallAndRefusesLaterOnes) {
    std::atomic<bool> started = false;
    auto running = std::async(std::launch::async, [&] {
        started = true;
        return m_platform.invokeMethod("slow", EncodableMap{{"ms", int32_t{200}}});
    });
    while (!started) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    m_host.shutdown();
    EXPECT_TRUE(running.get().ok());
    EXPECT_TRUE(m_host.channelNames().empty());
    expectError(m_platform.invokeMethod("echo"), channel_error::kNoHandler);
}

}  // namespace
}  // namespace hostkit
