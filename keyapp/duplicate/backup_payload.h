// SPDX-License-Identifier: GPL-3.0-or-later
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

// Whether the encrypted body of a backup file is whole, checked without a device: the body is an encrypted stream as
// the card library writes it, a 48-byte header (byte 5 set: a CRC-32 trails the stream, little-endian; clear: it is in
// the header's first four bytes) and the CRC over everything after those four bytes. A file cut short, added to or
// damaged in its body fails it.
bool backupBodyIntact(const QByteArray& body);
