// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Owning handles for ReaderHandle, the one object of the reader layer that the session keeps, and the locks
// that keep one operation whole while other programs share the device. A released reader leaves the card as it
// is unless it held a lock for a verified secret or a stream: then the card is reset, so no other program finds
// our PIN presented. The PC/SC context it was opened in is released once no reader and no caller needs it.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "virel_card.h"

namespace virel::card {

// Leaves the card unreset, releases the reader's share of its PC/SC context and frees the handle.
void releaseReader(ReaderHandle* reader);

struct ReaderRelease {
    void operator()(ReaderHandle* reader) const { releaseReader(reader); }
};
using ReaderPtr = std::unique_ptr<ReaderHandle, ReaderRelease>;

// A new reader with no name, not connected; null only when memory runs out.
ReaderPtr createReader();

// The PC/SC reader name the handle was opened with; empty on the callback transport.
const std::string& readerName(const ReaderHandle* reader);

// Whether a transmit callback is installed (the callback transport replaces PC/SC entirely).
bool callbackTransportActive();

// How long a connect or an operation waits while another program holds the device, before it gives up busy.
constexpr std::chrono::seconds BusyWait{10};

// One exported operation. While the outermost one lasts, each reader it sends a command to is locked with a PC/SC
// transaction taken before that reader's first command, so no other program's command comes in between; the lock
// is given back when the operation ends unless a hold keeps it.
class OperationScope {
public:
    OperationScope();
    ~OperationScope();
    OperationScope(const OperationScope&) = delete;
    OperationScope& operator=(const OperationScope&) = delete;
};

enum class Hold : uint8_t {
    VerifiedSecret = 1,  // until the reader is disconnected (with a card reset)
    Stream = 2,          // from a stream's first chunk to its end
};

// Keeps the reader's lock past the end of the operation; nothing on the callback transport.
void holdLock(ReaderHandle* reader, Hold why);
// Whether the reader keeps a lock past the operation. Such a reader also keeps our own new connections to its
// device waiting, so it is let go before the readers are walked again.
bool keepsLock(const ReaderHandle* reader);
// Gives back every lock a hold kept, resetting its card: a verified secret or an open device session of ours does
// not outlive the operation that needed it. The readers stay connected.
void endHeldLocks();
// Drops that reason on every reader; locks nothing else keeps are given back when the operation ends.
void releaseHolds(Hold why);

// The PC/SC names of the readers our connections keep locked. A connection of our own to one of them would wait for
// our own lock, so a look at such a reader asks our connection instead.
std::vector<std::string> lockedReaderNames();

}  // namespace virel::card
