// SPDX-License-Identifier: GPL-3.0-or-later
#include "t0_link.h"

#include <algorithm>

namespace devicesim {

namespace {

constexpr uint8_t kGetResponseClass = 0x00;
constexpr uint8_t kGetResponse = 0xC0;
constexpr uint8_t kMoreData = 0x61;
constexpr uint8_t kWrongLe = 0x6C;
// A short APDU's Le byte of 0 stands for this many bytes.
constexpr size_t kMaxShortLength = 256;

size_t expectedLength(uint8_t le) { return le == 0 ? kMaxShortLength : le; }

// The length goes into the low byte only, so 300 remaining bytes give 0x61 << 8 | 0x2C, and 256
// gives xx00.
uint16_t statusWithLength(uint8_t sw1, size_t length) { return static_cast<uint16_t>(sw1 << 8 | (length & 0xFF)); }

}  // namespace

// Drops both kinds of waiting state: data held for GET RESPONSE and the remembered command and
// reply of a 6Cxx answer.
void T0Link::clear() {
    m_pendingData.reset();
    m_wrongLeCommand.reset();
    m_wrongLeReply.reset();
}

// Only a T=0 GET RESPONSE or an exact resend of the command last answered with 6Cxx is handled
// here; anything else returns no value and goes to the application.
std::optional<std::vector<uint8_t>> T0Link::answerFromPending(const Command& command) {
    if (m_protocol == Protocol::T0 && command.cla == kGetResponseClass && command.ins == kGetResponse) {
        // A malformed GET RESPONSE throws away the pending data as well as answering with an
        // error.
        if (command.p1 != 0 || command.p2 != 0 || command.hasData()) {
            clear();
            return toWire({}, static_cast<uint16_t>(Status::WrongParameters));
        }
        if (!m_pendingData) {
            clear();
            return toWire({}, static_cast<uint16_t>(Status::ConditionsNotSatisfied));
        }
        const size_t available = m_pendingData->size();
        const size_t wanted = expectedLength(command.le.value_or(0));
        // Too large an Le keeps the data and names the available count: 10 bytes pending and Le 0
        // (256) give 6C0A.
        if (wanted > available) {
            return toWire({}, statusWithLength(kWrongLe, available));
        }
        // A smaller Le takes the first bytes and leaves the rest for the next GET RESPONSE,
        // answered 61 with the count left.
        std::vector<uint8_t> delivered(m_pendingData->begin(), m_pendingData->begin() + wanted);
        m_pendingData->erase(m_pendingData->begin(), m_pendingData->begin() + wanted);
        const size_t left = m_pendingData->size();
        if (left == 0) {
            m_pendingData.reset();
            return toWire(delivered, static_cast<uint16_t>(Status::Ok));
        }
        return toWire(delivered, statusWithLength(kMoreData, left));
    }
    // m_wrongLeReply is always set together with m_wrongLeCommand, so dereferencing it here is
    // covered by the first check.
    if (m_wrongLeCommand && command.sameHeaderAndData(*m_wrongLeCommand) && command.le &&
        expectedLength(*command.le) == m_wrongLeReply->data.size()) {
        // The reply is moved out before clear() resets the optional that holds it.
        Reply reply = std::move(*m_wrongLeReply);
        clear();
        return toWire(reply.data, reply.statusWord);
    }
    return std::nullopt;
}

std::vector<uint8_t> T0Link::wrongLength(const Command& command, Reply reply) {
    const size_t available = reply.data.size();
    m_wrongLeCommand = command;
    m_wrongLeReply = std::move(reply);
    return toWire({}, statusWithLength(kWrongLe, available));
}

std::vector<uint8_t> T0Link::frame(const Command& command, Reply reply) {
    // Every freshly processed reply first discards whatever an earlier command left waiting.
    clear();
    if (!reply.ok() || reply.data.empty()) {
        return toWire({}, reply.statusWord);
    }
    const size_t available = reply.data.size();
    if (m_protocol == Protocol::T0) {
        // On T=0, a command that carried data cannot get data back directly, so the whole reply
        // waits for GET RESPONSE.
        if (command.hasData()) {
            m_pendingData = std::move(reply.data);
            return toWire({}, statusWithLength(kMoreData, available));
        }
        // Without command data, T=0 needs Le to match the reply size exactly; a larger or smaller
        // Le gets 6Cxx.
        if (expectedLength(command.le.value_or(0)) != available) {
            return wrongLength(command, std::move(reply));
        }
        return toWire(reply.data, reply.statusWord);
    }
    // On T=1, an absent or zero Le, or one at least as large as the reply, delivers it all; only a
    // smaller Le gets 6Cxx.
    if (command.le && *command.le != 0 && *command.le < available) {
        return wrongLength(command, std::move(reply));
    }
    return toWire(reply.data, reply.statusWord);
}

}  // namespace devicesim
