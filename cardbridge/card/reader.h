#pragma once
// Owning handles for ReaderHandle, the one object of the reader layer that the session keeps.
// A released reader leaves the card as it is (no reset), so the card keeps its verified PIN across
// reconnects; the PC/SC context it was opened in is released once no reader and no caller needs it.

#include <memory>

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

// Whether a transmit callback is installed (the callback transport replaces PC/SC entirely).
bool callbackTransportActive();

}  // namespace virel::card
