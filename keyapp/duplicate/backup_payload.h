#pragma once

#include <QByteArray>
#include <optional>

// The plaintext inside a backup file: the duplication data and the notepad copy, each behind its two-byte big-endian
// length.
struct BackupPayload {
    QByteArray duplicationData;
    QByteArray notepadCopy;
};

// Each part must fit its two-byte length; nothing when one does not.
std::optional<QByteArray> buildBackupPayload(const BackupPayload& payload);

// Nothing unless the bytes are exactly the two length-prefixed parts: at least 4 bytes, the duplication data within
// them and the notepad copy ending at their end.
std::optional<BackupPayload> parseBackupPayload(const QByteArray& bytes);
