// The plug-in the hostkit tests and the console test load: one Platform channel, "hostkit_test".
#include <hostkit/method_channel.h>
#include <hostkit/plugin_registrar.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

int32_t intArgument(const hostkit::MethodCall& call, const std::string& key, int32_t fallback) {
    const auto* map = std::get_if<hostkit::EncodableMap>(call.arguments());
    if (!map) return fallback;
    const auto found = map->find(key);
    if (found == map->end()) return fallback;
    const auto* number = std::get_if<int32_t>(&found->second);
    return number ? *number : fallback;
}

}  // namespace

class TestPlugin : public hostkit::Plugin {
public:
    static void RegisterWithRegistrar(hostkit::PluginRegistrar* registrar);

    explicit TestPlugin(std::unique_ptr<hostkit::MethodChannel> channel) : m_channel(std::move(channel)) {
        m_channel->SetMethodCallHandler(
            [this](const hostkit::MethodCall& call, std::unique_ptr<hostkit::MethodResult> result) {
                handle(call, std::move(result));
            });
    }

    ~TestPlugin() override {
        std::lock_guard lock(m_laterMutex);
        for (std::thread& thread : m_laterAnswers) thread.join();
    }

private:
    void handle(const hostkit::MethodCall& call, std::unique_ptr<hostkit::MethodResult> result) {
        const std::string& method = call.method_name();
        if (method == "echo") {
            result->Success(*call.arguments());
        } else if (method == "replyTwice") {
            result->Success("first");
            result->Success("second");
        } else if (method == "error") {
            result->Error("test_error", "the test plug-in failed on purpose", *call.arguments());
        } else if (method == "slow") {
            // Reports whether another call was inside this handler at the same time.
            const bool overlapped = m_callsInside.fetch_add(1) != 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(intArgument(call, "ms", 100)));
            m_callsInside.fetch_sub(1);
            result->Success(hostkit::EncodableMap{{"overlapped", overlapped}});
        } else if (method == "answerLater") {
            std::lock_guard lock(m_laterMutex);
            m_laterAnswers.emplace_back([result = std::move(result), value = *call.arguments()] {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                result->Success(value);
            });
        } else if (method == "leaveUnanswered") {
            result.reset();
        } else {
            result->NotImplemented();
        }
    }

    std::unique_ptr<hostkit::MethodChannel> m_channel;
    std::atomic<int> m_callsInside{0};
    std::mutex m_laterMutex;
    std::vector<std::thread> m_laterAnswers;
};

void TestPlugin::RegisterWithRegistrar(hostkit::PluginRegistrar* registrar) {
    auto channel = std::make_unique<hostkit::MethodChannel>(registrar->messenger(), "hostkit_test",
                                                            &hostkit::StandardCodec::instance());
    registrar->AddPlugin(std::make_unique<TestPlugin>(std::move(channel)));
}

extern "C" void TestPluginRegisterWithRegistrar(hostkit::PluginRegistrar* registrar) {
    TestPlugin::RegisterWithRegistrar(registrar);
}
