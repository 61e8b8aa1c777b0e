// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

// The header the application writes in front of an encrypted file's body:
// 12 magic bytes, the marker 'g', a big-endian 16-bit length L and a block of L bytes of tagged entries, padded
// with zeros so that the whole header is a multiple of 8 bytes.
namespace FileHeaderFormat {
inline constexpr int magicLength = 12;
inline constexpr int markerOffset = 12;
inline constexpr int lengthOffset = 13;
inline constexpr int blockOffset = 15;
inline constexpr char marker = 'g';
inline constexpr char tagFileName = 'A';
// Callers read at most this many bytes of a file before parsing its header.
inline constexpr int readLimit = 1024;
}  // namespace FileHeaderFormat

struct FileHeaderData {
    std::optional<QString> fileName;
    int64_t dataLength = 0;  // L, 0 until parsed

    // The block's entries without padding: 0 without a name, else its UTF-8 length + 3.
    int64_t getDataTotalSize() const;
    // 15 + L: where the body starts.
    int64_t headerLength() const;
};

// The complete header for the given plain file name (or none).
QByteArray MakeFileHeader(const std::optional<QString>& name);

// The two length bytes followed by the block; prefixLength (13 for the magic and marker) only decides the padding.
QByteArray MakeFileHeaderData(const std::optional<QString>& name, int prefixLength);

// The parsed header, or none when the bytes do not start with one. Throws std::runtime_error for a damaged header
// (a block cut short, a value running past the block, a name that is not UTF-8).
std::optional<FileHeaderData> ParseFileHeader(const QByteArray& bytes);
