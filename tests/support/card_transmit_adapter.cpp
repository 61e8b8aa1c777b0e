// SPDX-License-Identifier: GPL-3.0-or-later
#include "card_transmit_adapter.h"

#include <algorithm>

namespace testsupport {

namespace {
// The card every transmitToCard call reaches; it stays null until setTransmitCard or a
// ScopedTransmitCard chooses one.
devicesim::VirtualCard* g_card = nullptr;
}

void setTransmitCard(devicesim::VirtualCard* card) { g_card = card; }

devicesim::VirtualCard* transmitCard() { return g_card; }

void transmitToCard(const uint8_t* apdu, uint32_t apduLength, uint8_t* response, uint32_t* responseLength) {
    if (responseLength == nullptr) {
        return;
    }
    // The capacity is read before the length is zeroed, so each early return below reports a
    // failed exchange of 0 bytes.
    const uint32_t capacity = *responseLength;
    *responseLength = 0;
    if (g_card == nullptr || apdu == nullptr || response == nullptr) {
        return;
    }
    const std::vector<uint8_t> answer = g_card->transmit({apdu, apduLength});
    // An answer too large for the buffer is dropped whole rather than cut: with a capacity of 258
    // and a 260-byte answer, *responseLength stays 0.
    if (answer.size() <= capacity) {
        std::copy(answer.begin(), answer.end(), response);
        *responseLength = static_cast<uint32_t>(answer.size());
    }
}

// Keeping the previous card lets nested scopes unwind in reverse order back to the outer choice.
ScopedTransmitCard::ScopedTransmitCard(devicesim::VirtualCard& card) : m_previous(g_card) { g_card = &card; }

ScopedTransmitCard::~ScopedTransmitCard() { g_card = m_previous; }

}  // namespace testsupport
