// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The library's one global state and its one error recorder. Every exported operation takes its readers
// from here and passes each failure through recordError, so GetError can always explain the last one.
// Only the channel thread calls the library, so the session has no lock.

#include <cstdint>

#include "reader.h"
#include "virel_card.h"

namespace virel::card {

struct CardSession {
    ReaderPtr firstReader;   // the connected device; replaced (and released) by the next connect
    ReaderPtr secondReader;  // set only by ConnectToSecondVirel
    int32_t lastError = 0;
    uint32_t lastExchangeResult = 0;  // reader result of the last group request/invitation/acceptance
};

CardSession& cardSession();

ReaderHandle* firstReader();
// The second reader when `secondDevice` is non-zero, else the first.
ReaderHandle* chosenReader(uint32_t secondDevice);

// Resolves a status-word failure (5) from the reader's last status word, stores the code as the last
// error and returns it. Success (0) passes through unrecorded, so a step reads
// `if (LibResult failed = recordError(step, reader)) return failed;`.
LibResult recordError(LibResult code, const ReaderHandle* reader);

}  // namespace virel::card
