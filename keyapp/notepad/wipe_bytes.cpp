/*
 * Zeroes an unshared byte buffer before emptying it; a shared one is only cleared.
 */
#include "wipe_bytes.h"

#include <algorithm>

void wipeBytes(QByteArray& bytes) {
    // Writing through begin() on a shared buffer would first detach into a new copy and zero only
    // that copy, so a shared buffer is only let go.
    if (!bytes.isDetached()) {
        bytes.clear();
        return;
    }
    std::fill(bytes.begin(), bytes.end(), '\0');
    bytes.clear();
}
