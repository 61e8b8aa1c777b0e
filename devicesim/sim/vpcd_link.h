// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "devicesim/virtual_card.h"

namespace devicesim {

// Flags the signal handlers raise and the serving loop acts on between frames.
struct SimulatorSignals {
    std::atomic<bool> stop{false};
    std::atomic<bool> toggleInsertion{false};
};

// Serves one card to the vpcd reader driver listening on host:port. Every message either way is a
// 2-byte big-endian length and its payload; a frame is only ever written whole, and removal closes
// the connection only between exchanges. Returns when asked to stop.
class VpcdLink {
public:
    // heldApdu: the APDU (counted from 1 since start) that the card keeps unanswered until it is removed, as a card
    // pulled out in the middle of a command; 0 none. logApdus: each command's header and each reset on standard error.
    VpcdLink(VirtualCard& card, std::string host, uint16_t port, SimulatorSignals& signals, unsigned heldApdu = 0,
             bool logApdus = false);
    // Starting out of the reader, the card enters it at the first insertion signal.
    void run(bool inReader);

private:
    enum class SessionEnd { Stop, Removed, ReaderGone };

    int connectToReader() const;
    SessionEnd serve(int socket);
    std::vector<uint8_t> answer(const std::vector<uint8_t>& message);
    void waitForInsertion();
    // Waits for the next insertion toggle (the rig's signal); false when asked to stop instead.
    bool waitForToggle();
    // Keeps the current APDU unanswered until the removal signal; false when asked to stop instead.
    bool holdUntilRemoved();

    VirtualCard& m_card;
    std::string m_host;
    uint16_t m_port;
    SimulatorSignals& m_signals;
    unsigned m_heldApdu;
    bool m_logApdus;
    unsigned m_apdus = 0;
};

}  // namespace devicesim
