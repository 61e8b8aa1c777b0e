// SPDX-License-Identifier: GPL-3.0-or-later
#include "memory_scan.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "base/secret_text.h"

namespace {

// Each needle byte is stored XORed with this mask, so the needle's own buffer never holds the
// bytes it looks for.
constexpr uint8_t mask = 0x5A;

// Copies size bytes and masks every one; the returned vector holds no clear byte.
std::vector<uint8_t> masked(const char* bytes, size_t size) {
    std::vector<uint8_t> result(bytes, bytes + size);
    for (uint8_t& byte : result) byte ^= mask;
    return result;
}

// Masks each memory byte instead of unmasking the needle, so no clear copy is made; memory must
// hold at least needle.size() readable bytes.
bool matchesAt(const uint8_t* memory, const std::vector<uint8_t>& needle) {
    for (size_t i = 0; i < needle.size(); ++i)
        if ((memory[i] ^ mask) != needle[i]) return false;
    return true;
}

}  // namespace

// Builds the clear text only for a moment: takes its UTF-16 code units (two bytes each, so a
// 4-character text gives 8 bytes) and its UTF-8 bytes, masks both, then passes both clear
// temporaries to wipe before they go out of scope.
MemoryNeedle::MemoryNeedle(const char16_t* units) : m_units(units) {
    QString clear = text();
    QByteArray utf8 = clear.toUtf8();
    m_utf16 = masked(reinterpret_cast<const char*>(clear.utf16()), static_cast<size_t>(clear.size()) * 2);
    m_utf8 = masked(utf8.constData(), static_cast<size_t>(utf8.size()));
    wipe(clear);
    wipe(utf8);
}

int MemoryNeedle::occurrences(const std::vector<uint8_t>& needle) {
    constexpr uint64_t largestScanned = uint64_t{1} << 30;  // sanitizer shadow regions are reserved, not data
    constexpr size_t window = 1 << 20;
    // Static, so the scan takes no heap memory; a maps listing longer than the buffer is cut off
    // at its size minus the terminator.
    static std::array<char, 1 << 20> maps;
    static std::array<uint8_t, window> bytes;
    const int mapsFd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    size_t mapsLength = 0;
    for (ssize_t got = 1; got > 0 && mapsLength < maps.size() - 1; mapsLength += static_cast<size_t>(got))
        got = ::read(mapsFd, maps.data() + mapsLength, maps.size() - 1 - mapsLength);
    ::close(mapsFd);
    maps[mapsLength] = '\0';
    const int memory = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
    int found = 0;
    // Each line starts "start-end perms": the second strtoull skips the '-', and cursor then rests
    // on the space before the permissions, so cursor[1] and cursor[2] are the read and write
    // flags.
    for (char* line = maps.data(); *line != '\0';) {
        char* next = std::strchr(line, '\n');
        if (next != nullptr) *next = '\0';
        char* cursor = nullptr;
        const uint64_t start = std::strtoull(line, &cursor, 16);
        const uint64_t end = std::strtoull(cursor + 1, &cursor, 16);
        const bool writable = cursor[1] == 'r' && cursor[2] == 'w';
        // The line is advanced before any continue, so skipped regions do not stall the loop.
        line = next != nullptr ? next + 1 : line + std::strlen(line);
        if (!writable || end - start > largestScanned) continue;
        // Windows overlap by the needle's length, so a copy across their border is found once.
        for (uint64_t at = start; at < end; at += window - needle.size()) {
            const size_t length = static_cast<size_t>(std::min<uint64_t>(window, end - at));
            const ssize_t read = ::pread(memory, bytes.data(), length, static_cast<off_t>(at));
            // A failed or short read ends this region only; the scan goes on with the next
            // mapping.
            if (read < static_cast<ssize_t>(needle.size())) break;
            const bool lastWindow = static_cast<size_t>(read) < window || at + window >= end;
            // A match in the overlap is left to the next window, which starts there.
            const size_t counted = lastWindow ? static_cast<size_t>(read) : window - needle.size();
            // A start is counted only if the whole needle fits in what was read: a last window of
            // 100 bytes with an 8-byte needle tests starts 0 to 92.
            const uint8_t* const end = bytes.data() + std::min(counted, static_cast<size_t>(read) - needle.size() + 1);
            const auto first = static_cast<uint8_t>(needle[0] ^ mask);
            for (const uint8_t* hit = bytes.data(); hit < end; ++hit) {
                // memchr jumps to the next byte equal to the needle's first; the loop's increment
                // then moves past a candidate that did not match.
                hit = static_cast<const uint8_t*>(std::memchr(hit, first, static_cast<size_t>(end - hit)));
                if (hit == nullptr) break;
                if (matchesAt(hit, needle)) ++found;
            }
            if (lastWindow) break;
        }
    }
    ::close(memory);
    return found;
}
