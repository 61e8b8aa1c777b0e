// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds arbitrary bytes to the notepad decoder. Besides crashes and sanitizer findings it checks that whatever
// decodes encodes back to the very bytes it was read from (each notepad has one encoding).
#include <cstdio>
#include <cstdlib>

#include "notepad/notepad.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<int>(size));
    Notepad notepad;
    if (!notepad.fromArrayInt(input)) {
        if (!notepad.tables.isEmpty()) {
            std::fprintf(stderr, "a rejected notepad kept tables\n");
            std::abort();
        }
        return 0;
    }
    const int used = 3 + (static_cast<uint8_t>(input[1]) << 8 | static_cast<uint8_t>(input[2]));
    if (notepad.toArrayInt() != input.left(used)) {
        std::fprintf(stderr, "the notepad decoded but does not encode back to its input\n");
        std::abort();
    }
    return 0;
}
