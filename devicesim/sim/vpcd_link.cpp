// SPDX-License-Identifier: GPL-3.0-or-later
#include "vpcd_link.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>

namespace devicesim {

namespace {

// Pause before trying again after a failed connection or a dropped reader. An absent reader is
// then retried about ten times a second instead of in a busy loop.
constexpr auto kReconnectPause = std::chrono::milliseconds(100);
// The poll timeout bounds how long a stop or toggle flag waits before serve notices it while the
// reader is idle.
constexpr int kPollIntervalMs = 200;
constexpr size_t kLengthPrefix = 2;

// A payload of exactly one byte is a control message from the reader driver; longer payloads are
// APDUs.
enum ControlMessage : uint8_t { kPowerOff = 0x00, kPowerOn = 0x01, kReset = 0x02, kGetAtr = 0x04 };

constexpr uint16_t kExecutionError = 0x6F00;
constexpr uint16_t kWrongLength = 0x6700;

void quickAck(int socket) {
    // One-shot: without it every exchange waits for the delayed ACK timer.
    const int on = 1;
    setsockopt(socket, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof(on));
}

// Reads exactly `size` bytes, riding out signals. False on end of stream or a socket error.
bool readFully(int socket, uint8_t* data, size_t size) {
    size_t done = 0;
    // A size of zero returns true without reading. EINTR is retried; any other error, or the end
    // of the stream, fails.
    while (done < size) {
        quickAck(socket);
        const ssize_t n = recv(socket, data + done, size - done, 0);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n == 0 || errno != EINTR) {
            return false;
        }
    }
    return true;
}

// Length and payload leave in one buffer; an interrupted write is finished, never abandoned.
bool writeFrame(int socket, const std::vector<uint8_t>& payload) {
    // The length prefix is big-endian: a 258-byte payload starts with 01 02.
    std::vector<uint8_t> frame{static_cast<uint8_t>(payload.size() >> 8), static_cast<uint8_t>(payload.size() & 0xFF)};
    frame.insert(frame.end(), payload.begin(), payload.end());
    size_t done = 0;
    while (done < frame.size()) {
        // With MSG_NOSIGNAL, writing to a closed connection gives an EPIPE error instead of a
        // SIGPIPE that would end the process. A zero return is simply tried again.
        const ssize_t n = send(socket, frame.data() + done, frame.size() - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && errno != EINTR) {
            return false;
        }
    }
    return true;
}

}  // namespace

VpcdLink::VpcdLink(VirtualCard& card, std::string host, uint16_t port, SimulatorSignals& signals, unsigned heldApdu,
                   bool logApdus)
    : m_card(card),
      m_host(std::move(host)),
      m_port(port),
      m_signals(signals),
      m_heldApdu(heldApdu),
      m_logApdus(logApdus) {}

// Removal is also honoured before each connection attempt, so a card pulled while no reader is
// connected waits for reinsertion first. The card is reset after every session, so a new
// connection never inherits verified secrets or an open session. A stop ends the loop after that
// reset.
void VpcdLink::run(bool inReader) {
    if (!inReader) {
        waitForInsertion();
    }
    while (!m_signals.stop) {
        if (m_signals.toggleInsertion.exchange(false)) {
            waitForInsertion();
            continue;
        }
        const int socket = connectToReader();
        if (socket < 0) {
            std::this_thread::sleep_for(kReconnectPause);
            continue;
        }
        const SessionEnd end = serve(socket);
        close(socket);
        m_card.reset();
        if (end == SessionEnd::Removed) {
            waitForInsertion();
        } else if (end == SessionEnd::ReaderGone) {
            std::this_thread::sleep_for(kReconnectPause);
        }
    }
}

// At this point m_apdus equals m_heldApdu, so the number printed is the held one.
bool VpcdLink::holdUntilRemoved() {
    std::fprintf(stderr, "virel-sim: holding APDU %u\n", m_apdus);
    return waitForToggle();
}

bool VpcdLink::waitForToggle() {
    // exchange(false) consumes the toggle, so one SIGUSR1 ends exactly one wait; the flags are
    // checked every 20 ms.
    while (!m_signals.stop && !m_signals.toggleInsertion.exchange(false)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return !m_signals.stop;
}

void VpcdLink::waitForInsertion() {
    std::fprintf(stderr, "virel-sim: card removed\n");
    if (waitForToggle()) std::fprintf(stderr, "virel-sim: card inserted\n");
}

// The host must be a numeric IPv4 address. A name fails inet_pton and is handled like a refused
// connection: -1 is returned, and run pauses and tries again.
int VpcdLink::connectToReader() const {
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0) {
        return -1;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(m_port);
    if (inet_pton(AF_INET, m_host.c_str(), &address.sin_addr) != 1 ||
        connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        close(socket);
        return -1;
    }
    const int on = 1;
    // Each short reply frame goes out at once instead of being held back for coalescing.
    setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    return socket;
}

// The flags are checked only before waiting for the next frame, so a removal or a stop takes
// effect between exchanges, within one poll interval when the reader is idle.
VpcdLink::SessionEnd VpcdLink::serve(int socket) {
    while (true) {
        if (m_signals.stop) {
            return SessionEnd::Stop;
        }
        if (m_signals.toggleInsertion.exchange(false)) {
            return SessionEnd::Removed;
        }
        pollfd waiting{socket, POLLIN, 0};
        const int ready = poll(&waiting, 1, kPollIntervalMs);
        if (ready < 0 && errno != EINTR) {
            return SessionEnd::ReaderGone;
        }
        // On a timeout or an interrupted poll, loop back and check the flags again.
        if (ready <= 0) {
            continue;
        }
        uint8_t prefix[kLengthPrefix];
        if (!readFully(socket, prefix, kLengthPrefix)) {
            return SessionEnd::ReaderGone;
        }
        // Example: prefix 00 05 gives a 5-byte message, and 00 00 gives an empty one, which answer
        // turns into 67 00.
        std::vector<uint8_t> message(static_cast<size_t>(prefix[0] << 8 | prefix[1]));
        if (!readFully(socket, message.data(), message.size())) {
            return SessionEnd::ReaderGone;
        }
        // Only messages longer than one byte are counted, so control messages never shift the
        // numbering; the short-circuit skips the increment for them. The held APDU gets no reply,
        // and its connection is closed as a removal.
        if (message.size() > 1 && ++m_apdus == m_heldApdu) {
            return holdUntilRemoved() ? SessionEnd::Removed : SessionEnd::Stop;
        }
        const std::vector<uint8_t> reply = answer(message);
        // An empty reply, from a reset, a power message or an unknown control byte, writes
        // nothing.
        if (!reply.empty() && !writeFrame(socket, reply)) {
            return SessionEnd::ReaderGone;
        }
    }
}

std::vector<uint8_t> VpcdLink::answer(const std::vector<uint8_t>& message) {
    // Power off, power on and reset all just reset the card; only the ATR request produces a
    // reply.
    if (message.size() == 1) {
        switch (message[0]) {
            case kPowerOff:
            case kPowerOn:
            case kReset:
                if (m_logApdus) std::fprintf(stderr, "virel-sim: reset\n");
                m_card.reset();
                return {};
            case kGetAtr:
                return m_card.atr();
            default:
                return {};
        }
    }
    // Fewer than four bytes cannot hold a header, so the card is not asked and 67 00 comes back.
    if (message.size() < 4) {
        return {static_cast<uint8_t>(kWrongLength >> 8), static_cast<uint8_t>(kWrongLength & 0xFF)};
    }
    // The header alone: the data may be a secret.
    if (m_logApdus)
        std::fprintf(stderr, "virel-sim: APDU %02X %02X %02X %02X\n", message[0], message[1], message[2], message[3]);
    try {
        return m_card.transmit(message);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "virel-sim: %s\n", error.what());
        return {static_cast<uint8_t>(kExecutionError >> 8), static_cast<uint8_t>(kExecutionError & 0xFF)};
    }
}

}  // namespace devicesim
