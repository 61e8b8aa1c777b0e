// SPDX-License-Identifier: GPL-3.0-or-later
#include "hostkit/channel_client.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThread>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

namespace hostkit {
namespace {

// The reply of one call, filled by whichever thread answers.
struct ReplyWait {
    // Guards done, reply and waitingDispatcher. The answering thread and the waiting thread may be
    // different, and the reply may even arrive inside send before any wait has started.
    std::mutex mutex;
    std::condition_variable arrived;
    // Both kinds of wait test this flag rather than relying on a notification alone. A reply
    // delivered before the wait began, such as the immediate "no handler" answer given inside
    // send, is therefore still seen.
    bool done = false;
    std::optional<std::vector<uint8_t>> reply;
    // Non-null only while waitRunningEvents is looping. This is how receive knows whose event loop
    // it has to wake up.
    QAbstractEventDispatcher* waitingDispatcher = nullptr;

    void receive(std::optional<std::vector<uint8_t>> bytes) {
        std::lock_guard lock(mutex);
        reply = std::move(bytes);
        done = true;
        arrived.notify_all();
        // Makes processEvents return from WaitForMoreEvents, so the loop rechecks done instead of
        // sleeping until some unrelated event arrives.
        if (waitingDispatcher) waitingDispatcher->wakeUp();
    }

    // The local event loop: paints, timers and Gui channel calls go on while the reply is awaited.
    void waitRunningEvents(QAbstractEventDispatcher* dispatcher) {
        std::unique_lock lock(mutex);
        waitingDispatcher = dispatcher;
        while (!done) {
            lock.unlock();
            // The lock is released while events run. That lets receive take it, whether from
            // another thread or from a Gui handler running inside this same loop.
            dispatcher->processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
            lock.lock();
        }
        waitingDispatcher = nullptr;
    }

    void waitBlocking() {
        std::unique_lock lock(mutex);
        arrived.wait(lock, [this] { return done; });
    }
};

// Non-null only on the application's main thread. Gui channel calls are queued to the application
// object, so if that thread blocked on the condition variable, it could never deliver a Gui call
// it had made itself. It runs events instead.
QAbstractEventDispatcher* guiDispatcherOfThisThread() {
    const QCoreApplication* application = QCoreApplication::instance();
    if (!application || QThread::currentThread() != application->thread()) return nullptr;
    return QAbstractEventDispatcher::instance();
}

PlatformError channelError(std::string_view code, std::string message) {
    return PlatformError{std::string(code), std::move(message), EncodableValue()};
}

}  // namespace

ChannelClient::ChannelClient(BinaryMessenger* messenger, std::string channel, const StandardCodec* codec)
    : m_messenger(messenger), m_channel(std::move(channel)), m_codec(codec) {}

InvokeResult ChannelClient::invokeMethod(const std::string& method, const EncodableValue& argument) const {
    // Shared with the reply callback. That callback may be released on the answering thread after
    // this method has already returned.
    auto wait = std::make_shared<ReplyWait>();
    // Lending is safe here only: the caller's bytes outlive the wait, and a handler is done with them once it answers.
    m_messenger->send(m_channel, m_codec->encodeMethodCallMessage(method, argument),
                      [wait](std::optional<std::vector<uint8_t>> reply) { wait->receive(std::move(reply)); });
    if (QAbstractEventDispatcher* dispatcher = guiDispatcherOfThisThread()) {
        wait->waitRunningEvents(dispatcher);
    } else {
        wait->waitBlocking();
    }

    return decodeReply(method, std::move(wait->reply));
}

// Returns at once, and onReply runs on whichever thread answers. The call is encoded without the
// borrowed list, so borrowed payloads are copied into the bytes instead of being lent past this
// call.
void ChannelClient::invokeMethodLater(const std::string& method, const EncodableValue& argument,
                                      std::function<void(InvokeResult)> onReply) const {
    // The codec is a process-wide object; the channel's name and the method are copied for the late decoding.
    m_messenger->send(
        m_channel, m_codec->encodeMethodCall(method, argument),
        [client = ChannelClient(nullptr, m_channel, m_codec), method, onReply = std::move(onReply)](
            std::optional<std::vector<uint8_t>> reply) { onReply(client.decodeReply(method, std::move(reply))); });
}

InvokeResult ChannelClient::decodeReply(const std::string& method, std::optional<std::vector<uint8_t>> bytes) const {
    // No bytes at all means the messenger found no handler or dropped the call before delivery. An
    // empty vector is different: it decodes as not implemented.
    if (!bytes) {
        return InvokeResult(channelError(channel_error::kNoHandler, "no handler on channel " + m_channel));
    }
    CodecResult<MethodReply> decoded = m_codec->decodeEnvelope(*bytes);
    // The reply bytes are zeroed as soon as they are decoded, before any error text is built.
    wipeBytes(*bytes);
    if (const auto* error = std::get_if<CodecError>(&decoded)) {
        return InvokeResult(channelError(channel_error::kCodec, "undecodable reply to " + method + " on channel " +
                                                                    m_channel + ": " + error->message));
    }
    MethodReply& reply = std::get<MethodReply>(decoded);
    if (auto* value = std::get_if<EncodableValue>(&reply)) return InvokeResult(std::move(*value));
    if (auto* error = std::get_if<PlatformError>(&reply)) return InvokeResult(std::move(*error));
    // The only remaining alternative is NotImplementedReply, which decodeEnvelope returns for an
    // empty reply.
    return InvokeResult(
        channelError(channel_error::kNotImplemented, method + " is not implemented on channel " + m_channel));
}

}  // namespace hostkit
