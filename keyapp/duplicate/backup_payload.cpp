#include "backup_payload.h"

#include "parse_enc_file/byte_utils.h"

namespace {

constexpr int lengthSize = 2;
constexpr int largestPart = 0xFFFF;

}  // namespace

std::optional<QByteArray> buildBackupPayload(const BackupPayload& payload) {
    if (payload.duplicationData.size() > largestPart || payload.notepadCopy.size() > largestPart) return std::nullopt;
    QByteArray bytes = Int16ToArray(payload.duplicationData.size());
    AddArray(bytes, payload.duplicationData);
    AddArray(bytes, Int16ToArray(payload.notepadCopy.size()));
    AddArray(bytes, payload.notepadCopy);
    return bytes;
}

std::optional<BackupPayload> parseBackupPayload(const QByteArray& bytes) {
    if (bytes.size() < 2 * lengthSize) return std::nullopt;
    const int dataSize = ArrayToInt16(bytes);
    if (2 * lengthSize + dataSize > bytes.size()) return std::nullopt;
    const int notepadSize = ArrayToInt16(bytes.mid(lengthSize + dataSize, lengthSize));
    if (2 * lengthSize + dataSize + notepadSize != bytes.size()) return std::nullopt;
    return BackupPayload{bytes.mid(lengthSize, dataSize), bytes.mid(2 * lengthSize + dataSize, notepadSize)};
}
