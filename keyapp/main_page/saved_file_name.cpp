// SPDX-License-Identifier: GPL-3.0-or-later
#include "saved_file_name.h"

#include <QDir>
#include <QFileInfo>

#include "operation_error.h"

namespace {

// base + ext always rebuilds the path that was split.
struct NameParts {
    QString base;  // the path up to the extension
    QString ext;   // with its dot, possibly empty
};

// The extension of the last path component; a leading dot does not start one.
NameParts splitExtension(const QString& path) {
    // Examples: "dir/.bashrc" gives nameStart 4 and dot 4, so there is no extension; for "a.b/c"
    // the dot at 1 lies before nameStart 4, so again there is none.
    const int nameStart = path.lastIndexOf(QLatin1Char('/')) + 1;
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot <= nameStart) return {path, {}};
    return {path.left(dot), path.mid(dot)};
}

// An unsearchable or missing parent directory throws instead of returning false, so it is never
// reported as a free name.
bool exists(const QString& path) {
    const QFileInfo dir(QFileInfo(path).absolutePath());
    if (!dir.isDir() || !dir.isExecutable()) throw OperationError(QStringLiteral("Cannot check existence of file"));
    return QFileInfo::exists(path);
}

// The number goes between base and ext, before the suffix: report, .pdf and .vnx give
// report.pdf.vnx, then report(1).pdf.vnx. Only the file name is returned, without the directory.
QString firstFree(const NameParts& parts, const QString& suffix) {
    QString candidate = parts.base + parts.ext + suffix;
    for (int number = 1; exists(candidate); ++number)
        candidate = parts.base + QStringLiteral("(%1)").arg(number) + parts.ext + suffix;
    return QFileInfo(candidate).fileName();
}

}  // namespace

QString MakeSavedFileName(const QString& path, bool encrypting) {
    NameParts parts = splitExtension(path);
    QString suffix;
    if (encrypting) {
        suffix = QString::fromLatin1(encryptedFileSuffix);
    } else if (parts.ext == QLatin1String(encryptedFileSuffix) ||
               parts.ext == QLatin1String(legacyEncryptedFileSuffix)) {
        // The encrypted extension is dropped and the rest is split again, with no suffix added:
        // report.pdf.vnx becomes report and .pdf, giving report.pdf or report(1).pdf.
        parts = splitExtension(parts.base);
    } else {
        suffix = QString::fromLatin1(decryptedFileSuffix);
    }
    return firstFree(parts, suffix);
}

QString freeFileName(const QString& dir, const QString& name) {
    const QString path = QDir(dir).filePath(name);
    for (const char* suffix : {encryptedFileSuffix, decryptedFileSuffix}) {
        const QString ours = QString::fromLatin1(suffix);
        // A name that is nothing but the suffix, such as ".vnx", is numbered as a plain name.
        if (name.endsWith(ours) && name.size() > ours.size())
            return firstFree(splitExtension(path.chopped(ours.size())), ours);
    }
    return firstFree(splitExtension(path), {});
}

std::optional<QString> safePlainFileName(const std::optional<QString>& headerName) {
    constexpr int maxNameBytes = 255;
    if (!headerName || headerName->isEmpty() || headerName->startsWith(QLatin1Char('.')) ||
        headerName->toUtf8().size() > maxNameBytes ||
        headerName->endsWith(QLatin1String(".desktop"), Qt::CaseInsensitive))
        return std::nullopt;
    // A single character that is a slash, a control character or a format character rejects the
    // whole name.
    for (const QChar character : *headerName) {
        if (character == QLatin1Char('/') || character.category() == QChar::Other_Control ||
            character.category() == QChar::Other_Format)
            return std::nullopt;
    }
    return headerName;
}
