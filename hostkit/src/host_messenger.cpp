// SPDX-License-Identifier: GPL-3.0-or-later
#include "hostkit/host_messenger.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QtGlobal>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace hostkit {
namespace {

// One message on its way to a handler. Dropped before delivery (shutdown, or the event loop went away) it answers
// "no handler"; a handler that drops its reply unanswered answers "not implemented" (an empty envelope).
class PendingCall {
public:
    PendingCall(std::string channel, BinaryMessageHandler handler, ChannelMessage message, BinaryReplyReceiver onReply)
        : m_channel(std::move(channel)),
          m_handler(std::move(handler)),
          m_message(std::move(message)),
          m_onReply(std::move(onReply)) {}
    // Answers "no handler" only if deliver never ran, because deliver takes m_onReply away.
    ~PendingCall() {
        if (m_onReply) m_onReply(std::nullopt);
    }
    PendingCall(const PendingCall&) = delete;
    PendingCall& operator=(const PendingCall&) = delete;

    void deliver() {
        // The reply callback handed to the handler may be copied and kept. The slot is shared by
        // all such copies, so the reply is answered once, whichever copy answers or is released
        // last.
        auto slot = std::make_shared<ReplySlot>(std::exchange(m_onReply, nullptr));
        try {
            m_handler(std::move(m_message), [slot](std::vector<uint8_t> reply) { slot->answer(std::move(reply)); });
        } catch (const std::exception& error) {
            std::fprintf(stderr, "hostkit: handler of channel %s threw: %s\n", m_channel.c_str(), error.what());
        } catch (...) {
            std::fprintf(stderr, "hostkit: handler of channel %s threw\n", m_channel.c_str());
        }
    }

private:
    // Holds the caller's receiver until the handler answers. If every copy of the reply callback
    // is released unanswered, it sends an empty envelope, which means not implemented.
    class ReplySlot {
    public:
        explicit ReplySlot(BinaryReplyReceiver onReply) : m_onReply(std::move(onReply)) {}
        ~ReplySlot() {
            if (m_onReply) m_onReply(std::vector<uint8_t>());
        }
        void answer(std::vector<uint8_t> reply) {
            // The receiver is taken out before it is called, so a second answer finds nothing and
            // is ignored.
            if (m_onReply) std::exchange(m_onReply, nullptr)(std::move(reply));
        }

    private:
        BinaryReplyReceiver m_onReply;
    };

    std::string m_channel;
    BinaryMessageHandler m_handler;
    ChannelMessage m_message;
    BinaryReplyReceiver m_onReply;
};

struct Route {
    DeliveryThread thread;
    BinaryMessageHandler handler;
};

}  // namespace

struct HostMessenger::State {
    std::mutex mutex;
    std::condition_variable queueChanged;
    std::map<std::string, Route> routes;
    // Platform calls are delivered one at a time, in send order, by the single platform thread.
    std::deque<std::unique_ptr<PendingCall>> platformQueue;
    bool stopped = false;
    std::thread platformThread;

    // Delivery happens outside the lock, so a handler may itself call send or setMessageHandler.
    // On stop the thread returns without draining the queue, because shutdown has already taken
    // the queued calls.
    void runPlatformThread() {
        for (;;) {
            std::unique_ptr<PendingCall> call;
            {
                std::unique_lock lock(mutex);
                queueChanged.wait(lock, [this] { return stopped || !platformQueue.empty(); });
                if (stopped) return;
                call = std::move(platformQueue.front());
                platformQueue.pop_front();
            }
            call->deliver();
        }
    }
};

HostMessenger::HostMessenger() : m_state(std::make_shared<State>()) {
    // The raw pointer stays valid for the thread's whole life, because shutdown joins the thread
    // before the messenger and its State go away.
    m_state->platformThread = std::thread([state = m_state.get()] { state->runPlatformThread(); });
}

HostMessenger::~HostMessenger() { shutdown(); }

void HostMessenger::setMessageHandler(const std::string& channel, DeliveryThread thread, BinaryMessageHandler handler) {
    std::lock_guard lock(m_state->mutex);
    // Removal works even after shutdown. A new handler given after shutdown is dropped, so nothing
    // is routed once stopped.
    if (!handler) {
        m_state->routes.erase(channel);
    } else if (!m_state->stopped) {
        m_state->routes[channel] = Route{thread, std::move(handler)};
    }
}

void HostMessenger::send(const std::string& channel, ChannelMessage message, BinaryReplyReceiver onReply) {
    std::unique_lock lock(m_state->mutex);
    const auto route = m_state->routes.find(channel);
    if (m_state->stopped || route == m_state->routes.end()) {
        lock.unlock();
        // Answered on the caller's thread, outside the lock, so the receiver may re-enter the
        // messenger.
        onReply(std::nullopt);
        return;
    }
    // The handler is copied into the call, so replacing or removing the route later does not
    // change calls already queued.
    auto call = std::make_unique<PendingCall>(channel, route->second.handler, std::move(message), std::move(onReply));
    if (route->second.thread == DeliveryThread::Platform) {
        m_state->platformQueue.push_back(std::move(call));
        m_state->queueChanged.notify_one();
        return;
    }
    lock.unlock();
    QCoreApplication* application = QCoreApplication::instance();
    if (!application) {
        qWarning("hostkit: no application object to deliver a call of GUI channel %s", channel.c_str());
        return;  // the dropped call answers "no handler"
    }
    QMetaObject::invokeMethod(
        application,
        [state = std::weak_ptr<State>(m_state), call = std::shared_ptr<PendingCall>(std::move(call))] {
            const auto alive = state.lock();
            if (!alive) return;
            {
                std::lock_guard lock(alive->mutex);
                if (alive->stopped) return;
            }
            call->deliver();
        },
        Qt::QueuedConnection);
}

std::vector<std::string> HostMessenger::channelNames() const {
    std::lock_guard lock(m_state->mutex);
    std::vector<std::string> names;
    for (const auto& [name, route] : m_state->routes) names.push_back(name);
    return names;
}

void HostMessenger::shutdown() {
    std::deque<std::unique_ptr<PendingCall>> undelivered;
    std::map<std::string, Route> routes;
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->stopped) return;
        m_state->stopped = true;
        // The queued calls and the routes are moved out under the lock. They are released below,
        // after the platform thread has finished any delivery in progress.
        undelivered.swap(m_state->platformQueue);
        routes.swap(m_state->routes);
        m_state->queueChanged.notify_all();
    }
    // Joined before the undelivered calls are answered, so no handler runs concurrently with their
    // "no handler" replies.
    m_state->platformThread.join();
    // Answered and released outside the lock: their callbacks and handlers may call back into the messenger.
    undelivered.clear();
    routes.clear();
}

}  // namespace hostkit
