// SPDX-License-Identifier: GPL-3.0-or-later
#include "app_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <cstdlib>
#include <stdexcept>

namespace {

QString& currentDir() {
    static QString path;
    return path;
}

bool isOurs(const QString& path) {
    // lstat rather than stat, so a symbolic link at the path never counts; it must be a real
    // directory owned by the effective user.
    struct stat info {};
    return !path.isEmpty() && ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::geteuid();
}

void removeAtExit() { deleteAppDir(); }

QString createDir() {
    QDir().mkpath(QDir::tempPath());
    // mkdtemp replaces the six X's in place and creates the directory with mode 0700, failing
    // instead of reusing a name that already exists.
    QByteArray pattern = QFile::encodeName(QDir::tempPath() + QStringLiteral("/virel_nx-XXXXXX"));
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error(
            QStringLiteral("Не удалось создать рабочую папку в %1").arg(QDir::tempPath()).toStdString());
    // The static registers the exit hook once, however many directories this process creates.
    static const bool registered = std::atexit(removeAtExit) == 0;
    (void)registered;
    return QFile::decodeName(pattern);
}

}  // namespace

QString getAppDir() {
    QString& path = currentDir();
    // The temporary directory may have changed since (tests point it elsewhere).
    if (!isOurs(path) || QFileInfo(path).absolutePath() != QFileInfo(QDir::tempPath()).absoluteFilePath())
        path = createDir();
    return path;
}

void deleteAppDir() {
    const QString& path = currentDir();
    if (isOurs(path)) QDir(path).removeRecursively();
}

// Unlike getAppDir, a path already set is returned without checking that it still exists or is
// still ours.
QString appDirPath() { return currentDir().isEmpty() ? getAppDir() : currentDir(); }
