// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop_services.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QProcess>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QTreeView>
#include <QUrl>

#include "base/appl_settings.h"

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

// Room for the name, size, type and date columns of the detail view, within the screen; the name column takes what
// the others leave, and they take what they need. A desktop's own dialog has no such view and is left as it is.
void showColumnsWhole(QFileDialog& dialog, const QWidget* window) {
    const QScreen* screen = window ? window->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen->availableGeometry();
    dialog.resize(qMin(860, available.width() - 40), qMin(540, available.height() - 80));
    if (auto* view = dialog.findChild<QTreeView*>()) {
        QHeaderView* header = view->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(QHeaderView::ResizeToContents);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
    }
}

}  // namespace

DesktopServices::DesktopServices(QWidget* window, QSettings& settings, std::chrono::milliseconds queryTime)
    : m_window(window), m_settings(settings), m_queryTime(queryTime) {}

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
    return runPicker(dialog, QString());
}

std::optional<QString> DesktopServices::chooseSaveFile(const QString& title, const QString& suggestedPath) {
    QFileDialog dialog(m_window, title);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    const QFileInfo suggested(suggestedPath);
    return runPicker(dialog, suggestedPath.contains(QLatin1Char('/')) ? suggested.absolutePath() : QString(),
                     suggested.fileName());
}

std::optional<QString> DesktopServices::chooseDirectory(const QString& title, const QString& startDir) {
    QFileDialog dialog(m_window, title);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    return runPicker(dialog, startDir);
}

std::optional<QString> DesktopServices::runPicker(QFileDialog& dialog, const QString& startDir, const QString& name) {
    const QString last = m_settings.value(QLatin1String(SettingsKey::lastDirPath)).toString();
    dialog.setDirectory(!startDir.isEmpty() ? startDir : QFileInfo(last).isDir() ? last : QDir::homePath());
    if (!name.isEmpty()) dialog.selectFile(name);
    showColumnsWhole(dialog, m_window);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    const QString chosen = dialog.selectedFiles().constFirst();
    m_settings.setValue(QLatin1String(SettingsKey::lastDirPath),
                        dialog.fileMode() == QFileDialog::Directory ? chosen : QFileInfo(chosen).absolutePath());
    return chosen;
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
