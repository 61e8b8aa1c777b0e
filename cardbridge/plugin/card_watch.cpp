// SPDX-License-Identifier: GPL-3.0-or-later
#include "card_watch.h"

#include <PCSC/winscard.h>
#include <PCSC/wintypes.h>

#include <atomic>
#include <thread>

namespace cardbridge {

namespace {

// pcscd counts insertions and removals in the upper half of a reader's event state: a changed count is another
// card, even one that went back in before we looked.
DWORD cardEvents(DWORD eventState) { return eventState >> 16; }

constexpr DWORD cardGone = SCARD_STATE_EMPTY | SCARD_STATE_UNKNOWN | SCARD_STATE_UNAVAILABLE | SCARD_STATE_IGNORE;

// A bound on each wait, so a stop that comes before the wait began is still seen soon.
constexpr DWORD waitSliceMs = 1000;

}  // namespace

struct CardWatch::Watch {
    SCARDCONTEXT context = 0;
    std::atomic<bool> stopping{false};
    std::thread thread;

    // Whether the card left; false when stopped first.
    bool waitUntilCardLeaves(const std::string& readerName) const {
        SCARD_READERSTATE state{};
        state.szReader = readerName.c_str();
        state.dwCurrentState = SCARD_STATE_UNAWARE;
        if (SCardGetStatusChange(context, 0, &state, 1) != SCARD_S_SUCCESS) return true;
        if ((state.dwEventState & SCARD_STATE_PRESENT) == 0) return true;
        const DWORD events = cardEvents(state.dwEventState);
        while (!stopping) {
            state.dwCurrentState = state.dwEventState & ~SCARD_STATE_CHANGED;
            const LONG changed = SCardGetStatusChange(context, waitSliceMs, &state, 1);
            if (changed == SCARD_E_TIMEOUT) continue;
            if (changed == SCARD_E_CANCELLED) return false;
            if (changed != SCARD_S_SUCCESS) return true;
            if ((state.dwEventState & cardGone) != 0 || cardEvents(state.dwEventState) != events) return true;
        }
        return false;
    }
};

CardWatch::~CardWatch() { stop(); }

void CardWatch::watch(const std::string& readerName, std::unique_ptr<hostkit::MethodResult> result) {
    stop();
    auto watch = std::make_unique<Watch>();
    if (readerName.empty() ||
        SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &watch->context) != SCARD_S_SUCCESS) {
        result->Success(true);
        return;
    }
    watch->thread = std::thread(
        [state = watch.get(), readerName, answer = std::shared_ptr<hostkit::MethodResult>(std::move(result))] {
            const bool left = state->waitUntilCardLeaves(readerName);
            answer->Success(left && !state->stopping);
        });
    m_running = std::move(watch);
}

void CardWatch::stop() {
    if (!m_running) return;
    m_running->stopping = true;
    SCardCancel(m_running->context);
    m_running->thread.join();
    SCardReleaseContext(m_running->context);
    m_running.reset();
}

CardWatch& cardWatch() {
    static CardWatch watch;
    return watch;
}

}  // namespace cardbridge
