// SPDX-License-Identifier: GPL-3.0-or-later
#include "pcsc_handler_private.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "reader.h"

namespace {

// Paces a poll that found no card.
constexpr DWORD pollPauseMs = 50;
constexpr DWORD readerNameCapacity = 128;

}  // namespace

PcscHandlerPrivate::PcscHandlerPrivate(std::vector<std::string> ownLockedReaders)
    : QObject(nullptr), m_ownLockedReaders(std::move(ownLockedReaders)) {}

PcscHandlerPrivate::~PcscHandlerPrivate() { _deinitialize(); }

int32_t PcscHandlerPrivate::run() {
    const LONG established = SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &m_context);
    if (established != SCARD_S_SUCCESS) {
        m_lastError = static_cast<int32_t>(established);
    } else {
        m_contextEstablished = true;
        if (loadReaders()) {
            checkFirstReader();
        }
    }
    _deinitialize();
    return m_lastError;
}

// PC/SC frees what it allocated only while the context that allocated it is still open.
void PcscHandlerPrivate::_deinitialize() {
    if (!m_contextEstablished) {
        return;
    }
    if (m_readerText != nullptr) {
        m_readers.clear();
        SCardFreeMemory(m_context, m_readerText);
        m_readerText = nullptr;
    }
    SCardReleaseContext(m_context);
    m_contextEstablished = false;
}

bool PcscHandlerPrivate::loadReaders() {
    DWORD length = SCARD_AUTOALLOCATE;
    const LONG listed = SCardListReaders(m_context, nullptr, reinterpret_cast<LPSTR>(&m_readerText), &length);
    if (listed != SCARD_S_SUCCESS) {
        m_lastError = static_cast<int32_t>(listed);
        _deinitialize();
        return false;
    }
    m_readers.clear();
    // A multi-string: names ended by NUL, the whole ended by an empty name. Bounded by the length PC/SC gave.
    const char* end = m_readerText + length;
    for (const char* name = m_readerText; name < end && *name != '\0'; name += strnlen(name, end - name) + 1) {
        m_readers.push_back(name);
    }
    return true;
}

void PcscHandlerPrivate::checkFirstReader() {
    if (m_readers.empty()) {
        return;
    }
    SCARD_READERSTATE state{};
    state.szReader = m_readers.front();
    state.dwCurrentState = SCARD_STATE_UNAWARE;
    state.dwEventState = SCARD_STATE_UNKNOWN;
    // An unaware query answers at once; when it fails the event state stays unknown, which counts as no card.
    SCardGetStatusChange(m_context, INFINITE, &state, 1);
    if ((state.dwEventState & SCARD_STATE_PRESENT) != 0 && (state.dwEventState & SCARD_STATE_EMPTY) == 0) {
        connectCard();
    }
    // After a card answered the context and the reader names are gone, and there is nothing to wait for.
    if (m_contextEstablished) {
        state.dwCurrentState = state.dwEventState;
        SCardGetStatusChange(m_context, pollPauseMs, &state, 1);
    }
}

void PcscHandlerPrivate::connectCard() {
    // pcscd would hold our connect back for as long as our own lock lasts; the card there answers our connection.
    if (std::find(m_ownLockedReaders.begin(), m_ownLockedReaders.end(), m_readers.front()) !=
        m_ownLockedReaders.end()) {
        m_lastError = 0;
        m_connected = true;
        _deinitialize();
        return;
    }
    SCARDHANDLE card = 0;
    DWORD protocol = 0;
    const LONG connected = SCardConnect(m_context, m_readers.front(), SCARD_SHARE_SHARED,
                                        SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1, &card, &protocol);
    if (connected != SCARD_S_SUCCESS) {
        m_lastError = static_cast<int32_t>(connected);
        return;
    }
    m_cardStatus = std::make_unique<PcscCardStatus>();
    char readerName[readerNameCapacity] = {};
    DWORD readerNameLength = readerNameCapacity;
    const LONG status = SCardStatus(card, readerName, &readerNameLength, &m_cardStatus->state,
                                    &m_cardStatus->activeProtocol, m_cardStatus->atr, &m_cardStatus->atrLength);
    if (status != SCARD_S_SUCCESS) {
        m_lastError = static_cast<int32_t>(status);
        return;
    }
    m_lastError = 0;
    m_connected = true;
    // Releasing the context also drops the card connection.
    _deinitialize();
}

namespace cardbridge {

int32_t PollCard(std::chrono::milliseconds wait) {
    // Shared with the probe's thread, which a poll that stops waiting leaves to finish by itself.
    struct Outcome {
        std::mutex mutex;
        std::condition_variable finished;
        bool done = false;
        int32_t result = -1;
    };
    auto outcome = std::make_shared<Outcome>();
    try {
        std::thread([outcome, ownLocked = virel::card::lockedReaderNames()]() mutable {
            PcscHandlerPrivate probe(std::move(ownLocked));
            const int32_t result = probe.run();
            const std::lock_guard lock(outcome->mutex);
            outcome->result = result;
            outcome->done = true;
            outcome->finished.notify_one();
        }).detach();
    } catch (const std::system_error&) {
        return static_cast<int32_t>(SCARD_F_INTERNAL_ERROR);
    }
    std::unique_lock lock(outcome->mutex);
    if (!outcome->finished.wait_for(lock, wait, [&outcome] { return outcome->done; })) {
        return static_cast<int32_t>(SCARD_E_TIMEOUT);
    }
    return outcome->result;
}

}  // namespace cardbridge
