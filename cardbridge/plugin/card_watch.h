// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <hostkit/method_result.h>

#include <memory>
#include <string>

namespace cardbridge {

// Watches the reader of the connected device and answers "WatchCard" once the card there leaves: taken out,
// replaced by another, or the reader gone. One watch at a time, on a thread of its own with a PC/SC context of its
// own, so the library's session is never touched off the channel thread.
//
// The answer is true when the card left (or the service can no longer tell), false when the watch was ended
// without that: replaced by a newer watch, or the plug-in going away.
class CardWatch {
public:
    CardWatch() = default;
    ~CardWatch();
    CardWatch(const CardWatch&) = delete;
    CardWatch& operator=(const CardWatch&) = delete;

    // Ends the running watch and starts one on this reader; an empty name answers true at once (no card to watch).
    void watch(const std::string& readerName, std::unique_ptr<hostkit::MethodResult> result);
    void stop();

private:
    struct Watch;
    std::unique_ptr<Watch> m_running;
};

// The watch of the device channel, ended when the plug-in goes.
CardWatch& cardWatch();

}  // namespace cardbridge
