// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <optional>

inline constexpr char encryptedFileSuffix[] = ".vnx";
inline constexpr char legacyEncryptedFileSuffix[] = ".crypt";
inline constexpr char decryptedFileSuffix[] = ".dvnx";

// The output name for a source path: report.pdf → report.pdf.vnx when encrypting; report.pdf.vnx → report.pdf and
// data.bin → data.bin.dvnx when decrypting. A name taken beside the source becomes base(1)ext, base(2)ext, ...
// Throws OperationError("Cannot check existence of file") when the directory cannot be examined.
QString MakeSavedFileName(const QString& path, bool encrypting);

// The first name in dir that is not taken, numbered as MakeSavedFileName does: report.pdf.vnx, report(1).pdf.vnx, ...
QString freeFileName(const QString& dir, const QString& name);

// The plain file name of an encrypted file's header decides a path, so only a plain name is taken: one path
// component that is not empty, not hidden (no leading dot), at most 255 bytes, without "/", NUL, control or format
// characters (bidirectional overrides make a name read other than it is), and not a name a desktop runs
// ("*.desktop"). Anything else gives none, and the proposed name is used instead.
std::optional<QString> safePlainFileName(const std::optional<QString>& headerName);
