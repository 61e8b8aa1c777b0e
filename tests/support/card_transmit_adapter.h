// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

#include "devicesim/virtual_card.h"

namespace testsupport {

// Routes the card library's TransmitCallback to an in-process VirtualCard. The callback is a plain
// function, so the card it reaches is a process-wide choice; switch it to talk to another card.
void setTransmitCard(devicesim::VirtualCard* card);
devicesim::VirtualCard* transmitCard();

// Matches the library's TransmitCallback. On entry *responseLength is the capacity; with no card
// chosen, or a response that does not fit, it delivers 0 bytes (a failed exchange).
void transmitToCard(const uint8_t* apdu, uint32_t apduLength, uint8_t* response, uint32_t* responseLength);

// Chooses a card for the scope and restores the previous choice after it.
class ScopedTransmitCard {
public:
    explicit ScopedTransmitCard(devicesim::VirtualCard& card);
    ~ScopedTransmitCard();
    ScopedTransmitCard(const ScopedTransmitCard&) = delete;
    ScopedTransmitCard& operator=(const ScopedTransmitCard&) = delete;

private:
    devicesim::VirtualCard* m_previous;
};

}  // namespace testsupport
