// SPDX-License-Identifier: GPL-3.0-or-later
// The plug-in the hostkit tests and the console test load: one Platform channel, "hostkit_test".
#include <hostkit/method_channel.h>
#include <hostkit/plugin_registrar.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <future>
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

// A test that never lets a held call go is broken: the call then leaves after a minute, and the test fails on what
// it checks instead of hanging.
constexpr int releaseDeadlineMs = 60000;

// Tells the test through the descriptor (when there is one) that the call is inside and on which thread, then waits
// until the test writes to or closes the release descriptor. A test that cannot hear that the call entered cannot
// let it go.
void holdUntilReleased(int entered, int release) {
    // The kernel's number: unlike std::thread::id, it is not given to a new thread as soon as this one ends.
    const pid_t thread = ::gettid();
    if (entered >= 0 && ::write(entered, &thread, sizeof thread) != static_cast<ssize_t>(sizeof thread)) return;
    if (release < 0) return;
    pollfd released{release, POLLIN, 0};
    ::poll(&released, 1, releaseDeadlineMs);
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
        } else if (method == "hold") {
            // Stays inside as long as the test says, and reports whether another call was inside meanwhile.
            const bool overlapped = m_callsInside.fetch_add(1) != 0;
            holdUntilReleased(intArgument(call, "entered", -1), intArgument(call, "release", -1));
            m_callsInside.fetch_sub(1);
            result->Success(hostkit::EncodableMap{{"overlapped", overlapped}});
        } else if (method == "answerLater") {
            // Answered on another thread once this handler is done with the call.
            std::promise<void> handlerDone;
            {
                std::lock_guard lock(m_laterMutex);
                m_laterAnswers.emplace_back(
                    [result = std::move(result), value = *call.arguments(), done = handlerDone.get_future()] {
                        done.wait();
                        result->Success(value);
                    });
            }
            handlerDone.set_value();
        } else if (method == "whereAreTheBytes") {
            // Where the handler reads its byte list: the caller's storage when lent, the call's own copy otherwise.
            const auto bytes = hostkit::byteList(*call.arguments());
            result->Success(hostkit::EncodableMap{
                {"borrowed", std::holds_alternative<hostkit::BorrowedBytes>(*call.arguments())},
                {"address", static_cast<int64_t>(reinterpret_cast<intptr_t>(bytes ? bytes->data() : nullptr))}});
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
