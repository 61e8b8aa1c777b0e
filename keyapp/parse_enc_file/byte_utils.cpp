// SPDX-License-Identifier: GPL-3.0-or-later
#include "byte_utils.h"

#include <algorithm>

// Only the low 16 bits are kept, for example 70000 gives 4464, 0x1170, and the bytes 0x11 and
// 0x70.
QByteArray Int16ToArray(int value) {
    const unsigned low16 = static_cast<unsigned>(value) & 0xFFFFu;
    QByteArray bytes(2, '\0');
    bytes[0] = static_cast<char>(low16 >> 8);
    bytes[1] = static_cast<char>(low16 & 0xFFu);
    return bytes;
}

int ArrayToInt16(const QByteArray& bytes) {
    // The casts keep bytes of 0x80 and above from reading as negative, for example 0xFF and 0x10
    // give 65296.
    return static_cast<uint8_t>(bytes[0]) * 256 + static_cast<uint8_t>(bytes[1]);
}

void CopyArray(QByteArray& destination, const QByteArray& source, int offset) {
    // An offset outside destination copies nothing. With 5 bytes, offset 3 and a 4-byte source,
    // only 2 bytes are copied.
    if (offset < 0 || offset >= destination.size()) return;
    const int count = std::min<int>(source.size(), destination.size() - offset);
    std::copy_n(source.constData(), count, destination.data() + offset);
}

void AddArray(QByteArray& list, const QByteArray& source) { list.append(source); }
