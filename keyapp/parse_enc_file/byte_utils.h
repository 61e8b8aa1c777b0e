// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

// Two-byte big-endian numbers and list copying, shared by the file header, the notepad encoding and the backup file.

// (value mod 65536) div 256, then value mod 256.
QByteArray Int16ToArray(int value);

// bytes[0] × 256 + bytes[1]; the bytes must hold at least two.
int ArrayToInt16(const QByteArray& bytes);

// Copies source into destination from offset on, stopping at the end of either.
void CopyArray(QByteArray& destination, const QByteArray& source, int offset);

// Appends all of source to list.
void AddArray(QByteArray& list, const QByteArray& source);
