// SPDX-License-Identifier: GPL-3.0-or-later
#include "backup_payload.h"

#include <zlib.h>

#include "parse_enc_file/byte_utils.h"

namespace {

constexpr int lengthSize = 2;
// The largest length a two-byte prefix holds, so each part may have 0 to 65535 bytes.
constexpr int largestPart = 0xFFFF;

}  // namespace

std::optional<QByteArray> buildBackupPayload(const BackupPayload& payload) {
    if (payload.duplicationData.size() > largestPart || payload.notepadCopy.size() > largestPart) return std::nullopt;
    // Example: 3 data bytes and an empty notepad give 00 03 d d d 00 00, 7 bytes.
    QByteArray bytes = Int16ToArray(payload.duplicationData.size());
    AddArray(bytes, payload.duplicationData);
    AddArray(bytes, Int16ToArray(payload.notepadCopy.size()));
    AddArray(bytes, payload.notepadCopy);
    return bytes;
}

std::optional<BackupPayload> parseBackupPayload(const QByteArray& bytes) {
    // Both prefixes must be present, even when both parts are empty.
    if (bytes.size() < 2 * lengthSize) return std::nullopt;
    const int dataSize = ArrayToInt16(bytes);
    // Example: 7 bytes with dataSize 3 pass, 4 + 3 ≤ 7, and the notepad length is read at offset
    // 5.
    if (2 * lengthSize + dataSize > bytes.size()) return std::nullopt;
    const int notepadSize = ArrayToInt16(bytes.mid(lengthSize + dataSize, lengthSize));
    // Exact equality rejects trailing bytes as well as a short notepad copy.
    if (2 * lengthSize + dataSize + notepadSize != bytes.size()) return std::nullopt;
    return BackupPayload{bytes.mid(lengthSize, dataSize), bytes.mid(2 * lengthSize + dataSize, notepadSize)};
}

bool backupBodyIntact(const QByteArray& body) {
    constexpr int streamHeaderSize = 48;
    constexpr int crcSize = 4;
    constexpr int trailerFlagOffset = 5;
    if (body.size() < streamHeaderSize) return false;
    const bool trailer = body.at(trailerFlagOffset) != 0;
    if (trailer && body.size() < streamHeaderSize + crcSize) return false;
    // Example: a 100-byte body with a trailer covers offsets 4 to 95, its CRC at 96 to 99; without
    // one, offsets 4 to 99, its CRC at 0 to 3.
    const int covered = body.size() - crcSize - (trailer ? crcSize : 0);
    const auto crc = static_cast<uint32_t>(
        ::crc32(0L, reinterpret_cast<const Bytef*>(body.constData() + crcSize), static_cast<uInt>(covered)));
    const int stored = trailer ? body.size() - crcSize : 0;
    uint32_t expected = 0;
    // Built from the highest byte down, which reads the stored CRC little-endian.
    for (int index = crcSize - 1; index >= 0; --index)
        expected = expected << 8 | static_cast<uint8_t>(body.at(stored + index));
    return crc == expected;
}
