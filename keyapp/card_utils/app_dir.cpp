/*
 * Keeps the application's working directory under the temporary directory private. The path is
 * checked with lstat, so a symbolic link is judged as a link and not by its target, and it is
 * accepted only as a directory owned by the effective user. A missing directory is created with
 * mode 0700 and then inspected again, in case the name was taken between the check and the mkdir.
 * Deletion runs only when the same check passes.
 */
#include "app_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <cerrno>
#include <stdexcept>

namespace {

enum class DirState { Missing, Ours, Foreign };

DirState inspect(const QByteArray& path) {
    struct stat info {};
    // A path that cannot be inspected for any reason other than being absent counts as foreign,
    // and nothing is done with it.
    if (::lstat(path.constData(), &info) != 0) return errno == ENOENT ? DirState::Missing : DirState::Foreign;
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) return DirState::Foreign;
    return DirState::Ours;
}

[[noreturn]] void refuse(const QString& path) {
    throw std::runtime_error(
        QStringLiteral("Рабочая папка %1 занята чужим файлом или ссылкой").arg(path).toStdString());
}

}  // namespace

QString appDirPath() { return QDir::tempPath() + QStringLiteral("/virel_nx"); }

QString getAppDir() {
    const QString path = appDirPath();
    const QByteArray nativePath = QFile::encodeName(path);
    switch (inspect(nativePath)) {
        case DirState::Foreign:
            refuse(path);
        case DirState::Missing:
            QDir().mkpath(QDir::tempPath());
            // EEXIST is tolerated because the name may have appeared since the check. The second
            // inspection decides whether it is usable.
            if (::mkdir(nativePath.constData(), 0700) != 0 && errno != EEXIST)
                throw std::runtime_error(QStringLiteral("Не удалось создать рабочую папку %1").arg(path).toStdString());
            if (inspect(nativePath) != DirState::Ours) refuse(path);
            break;
        case DirState::Ours:
            break;
    }
    // An existing directory of ours may have been created wider by an older run or another umask.
    ::chmod(nativePath.constData(), 0700);
    return path;
}

void deleteAppDir() {
    const QString path = appDirPath();
    if (inspect(QFile::encodeName(path)) == DirState::Ours) QDir(path).removeRecursively();
}
