// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <cstdint>
#include <vector>

// A text looked for in every writable private mapping of this process (heap, stacks, anonymous memory), in UTF-16
// (Qt's strings) and in UTF-8 (the channel's text, the plug-in's and the library's copies). The needle is held
// masked, so it is never found itself: the text exists in the clear only where the code under test put it.
class MemoryNeedle {
public:
    // units: a literal, which lives in read-only memory that is not scanned.
    explicit MemoryNeedle(const char16_t* units);

    // The text in the clear, for the code under test.
    QString text() const { return QString::fromUtf16(m_units); }
    int utf16Copies() const { return occurrences(m_utf16); }
    int utf8Copies() const { return occurrences(m_utf8); }

private:
    // Allocates nothing while it looks: a fresh allocation could land on a freed copy and hide it.
    static int occurrences(const std::vector<uint8_t>& masked);

    const char16_t* m_units;
    std::vector<uint8_t> m_utf16;
    std::vector<uint8_t> m_utf8;
};
