// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <optional>

// bzip2 streams through libbz2.
QByteArray bzip2Compress(const QByteArray& data);
// Nothing when the bytes are not one whole bzip2 stream or it holds more than maxSize bytes.
std::optional<QByteArray> bzip2Decompress(const QByteArray& compressed, int maxSize);
