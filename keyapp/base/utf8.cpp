// SPDX-License-Identifier: GPL-3.0-or-later
#include "utf8.h"

int utf8SequenceLength(std::string_view bytes) {
    if (bytes.empty()) return -1;
    const auto lead = static_cast<unsigned char>(bytes[0]);
    // Bytes 00 to 7F stand alone as one-byte sequences.
    if (lead < 0x80) return 1;
    int length = 0;
    // The second byte's range narrows where the lead alone would allow overlong forms, surrogates or too much.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // C0 and C1 are left out as leads because they could only start overlong two-byte forms.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // E0 with a second byte below A0 would be overlong. ED with a second byte above 9F would
        // encode a surrogate in D800 to DFFF.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // F0 below 90 would be overlong. F4 above 8F would pass U+10FFFF.
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    for (int index = 1; index < length; ++index) {
        // A cut-short sequence gives -1 only when every byte before the cut was valid. For
        // example, E2 82 gives -1, but E2 28 gives 0 at the second byte.
        if (static_cast<size_t>(index) >= bytes.size()) return -1;
        const auto next = static_cast<unsigned char>(bytes[index]);
        if (next < (index == 1 ? low : 0x80) || next > (index == 1 ? high : 0xBF)) return 0;
    }
    return length;
}

bool isUtf8(std::string_view bytes) {
    while (!bytes.empty()) {
        const int length = utf8SequenceLength(bytes);
        // A sequence cut short at the end counts as ill-formed here, the same as bad bytes.
        if (length <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(length));
    }
    return true;
}
