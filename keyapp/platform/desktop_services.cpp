#include "desktop_services.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace {

// Whether the desktop names an application for the type. Launchers start detached and report success even when
// nothing takes the file, so this is asked first; without xdg-mime, or without its answer in time, nobody can tell,
// and the launch is tried.
bool desktopHandles(const QString& mimeType, std::chrono::milliseconds queryTime) {
    const QString query = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (query.isEmpty()) return true;
    QProcess process;
    process.start(query, {QStringLiteral("query"), QStringLiteral("default"), mimeType});
    if (!process.waitForFinished(static_cast<int>(queryTime.count()))) return true;
    return !process.readAllStandardOutput().trimmed().isEmpty();
}

}  // namespace

DesktopServices::DesktopServices(QWidget* window, std::chrono::milliseconds queryTime)
    : m_window(window), m_queryTime(queryTime) {}

void DesktopServices::setWakeLock(bool on) {
    if (on)
        m_wakeLock.acquire();
    else
        m_wakeLock.release();
}

std::optional<QString> DesktopServices::chooseOpenFile(const QString& title) {
    QFileDialog dialog(m_window, title);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(QStringLiteral("all (*)"));
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Select"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

std::optional<QString> DesktopServices::chooseSaveFile(const QString& title, const QString& suggestedPath) {
    const QString path = QFileDialog::getSaveFileName(m_window, title, suggestedPath, QString(), nullptr,
                                                      QFileDialog::DontConfirmOverwrite);
    return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
}

std::optional<QString> DesktopServices::chooseDirectory(const QString& title, const QString& startDir) {
    const QString path = QFileDialog::getExistingDirectory(m_window, title, startDir);
    return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
}

std::optional<QString> DesktopServices::shareFile(const QString& path, const QString&) {
    // An e-mail draft with the file attached; without a mail helper, the file manager shows the file's folder.
    const QString mailer = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
    if (!mailer.isEmpty() && desktopHandles(QStringLiteral("x-scheme-handler/mailto"), m_queryTime) &&
        QProcess::startDetached(mailer, {QStringLiteral("--attach"), path}))
        return std::nullopt;
    const QString folder = QFileInfo(path).absolutePath();
    if (desktopHandles(QStringLiteral("inode/directory"), m_queryTime) &&
        QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
        return std::nullopt;
    return QStringLiteral("нет приложения, чтобы отправить файл %1").arg(QFileInfo(path).fileName());
}

std::optional<QString> DesktopServices::viewFile(const QString& path) {
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(path))) return std::nullopt;
    return QStringLiteral("нет приложения для файла %1").arg(path);
}

void DesktopServices::openUrl(const QString& url) { QDesktopServices::openUrl(QUrl(url)); }
