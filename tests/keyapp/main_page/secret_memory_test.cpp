// A pass phrase used for a message is nowhere in the process's writable memory afterwards: neither in UTF-16 (Qt's
// strings) nor in UTF-8 (the channel's text, the plug-in's and the library's copies).

#include <fcntl.h>
#include <unistd.h>

#include <QString>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/secret_text.h"
#include "card_utils/connection_flow.h"
#include "device_rig.h"

namespace {

// Held masked, so the needle itself is never found: the phrase exists in the clear only in the string under test.
constexpr uint8_t mask = 0x5A;
constexpr char16_t phraseUnits[] = u"Секретная фраза для проверки памяти 7Q";

std::vector<uint8_t> masked(const uint8_t* bytes, size_t size) {
    std::vector<uint8_t> result(bytes, bytes + size);
    for (uint8_t& byte : result) byte ^= mask;
    return result;
}

struct Needles {
    std::vector<uint8_t> utf16;
    std::vector<uint8_t> utf8;
};

Needles needles() {
    QString phrase = QString::fromUtf16(phraseUnits);
    QByteArray utf8 = phrase.toUtf8();
    Needles result{masked(reinterpret_cast<const uint8_t*>(phrase.utf16()), static_cast<size_t>(phrase.size()) * 2),
                   masked(reinterpret_cast<const uint8_t*>(utf8.constData()), static_cast<size_t>(utf8.size()))};
    wipeSecret(phrase);
    wipeSecret(utf8);
    return result;
}

bool matchesAt(const uint8_t* memory, const std::vector<uint8_t>& needle) {
    for (size_t i = 0; i < needle.size(); ++i)
        if ((memory[i] ^ mask) != needle[i]) return false;
    return true;
}

// How often a needle occurs in the writable private mappings of this process (heap, stacks, anonymous memory). It
// allocates nothing while it looks: a fresh allocation could land on a freed copy and hide it.
int occurrences(const std::vector<uint8_t>& needle) {
    constexpr uint64_t largestScanned = uint64_t{1} << 30;  // sanitizer shadow regions are reserved, not data
    constexpr size_t window = 1 << 20;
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
    for (char* line = maps.data(); *line != '\0';) {
        char* next = std::strchr(line, '\n');
        if (next != nullptr) *next = '\0';
        char* cursor = nullptr;
        const uint64_t start = std::strtoull(line, &cursor, 16);
        const uint64_t end = std::strtoull(cursor + 1, &cursor, 16);
        const bool writable = cursor[1] == 'r' && cursor[2] == 'w';
        line = next != nullptr ? next + 1 : line + std::strlen(line);
        if (!writable || end - start > largestScanned) continue;
        // Windows overlap by the needle's length, so a copy across their border is found once.
        for (uint64_t at = start; at < end; at += window - needle.size()) {
            const size_t length = static_cast<size_t>(std::min<uint64_t>(window, end - at));
            const ssize_t read = ::pread(memory, bytes.data(), length, static_cast<off_t>(at));
            if (read < static_cast<ssize_t>(needle.size())) break;
            const bool lastWindow = static_cast<size_t>(read) < window || at + window >= end;
            // A match in the overlap is left to the next window, which starts there.
            const size_t counted = lastWindow ? static_cast<size_t>(read) : window - needle.size();
            for (size_t offset = 0; offset < counted && offset + needle.size() <= static_cast<size_t>(read); ++offset)
                if ((bytes[offset] ^ mask) == needle[0] && matchesAt(bytes.data() + offset, needle)) ++found;
            if (lastWindow) break;
        }
    }
    ::close(memory);
    return found;
}

using SecretMemoryTest = DeviceRigTest;

TEST_F(SecretMemoryTest, PassPhraseIsNowhereInMemoryAfterAMessage) {
    const Needles needle = needles();
    {
        QString phrase = QString::fromUtf16(phraseUnits);
        EXPECT_EQ(occurrences(needle.utf16), 1) << "the scan finds the phrase while it is in use";
        ASSERT_TRUE(checkAndReconnectReader(m_context));
        EXPECT_FALSE(m_reader.readerEncryptMes(QStringLiteral("текст"), 1, SecretText(phrase), QString()).isEmpty());
        m_reader.readerDisconnect();
        wipeSecret(phrase);
    }
    EXPECT_EQ(occurrences(needle.utf16), 0) << "UTF-16 copies";
    EXPECT_EQ(occurrences(needle.utf8), 0) << "UTF-8 copies";
}

}  // namespace
