/*
 * Carries out the Interaction calls with Qt Widgets dialogs parented to one window. Message,
 * connection, password and file-choice dialogs are modal and block until closed. The NFC prompt,
 * the busy progress and the file progress open without blocking and are kept in members until a
 * close call or their own finish. Results come back as answer strings, booleans, or optionals
 * where nullopt means a cancelled choice or, for sharing and viewing, success.
 */
#include "widgets_interaction.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QProcess>
#include <QProgressDialog>
#include <QStandardPaths>
#include <QUrl>

#include "connect_message.h"
#include "message_dialog.h"
#include "progress_dialog.h"
#include "snack_bar.h"

WidgetsInteraction::WidgetsInteraction(QWidget* window) : m_window(window) {}

WidgetsInteraction::~WidgetsInteraction() {
    delete m_nfcPrompt;
    delete m_progress;
}

void WidgetsInteraction::setForgotPasswordAction(PasswordDialog::ForgotAction action) {
    m_forgotAction = std::move(action);
}

QString WidgetsInteraction::showMessage(const QString& title, const QString& text, const QString& okLabel,
                                        const QString& cancelLabel) {
    // Blocks in exec until the dialog closes; answer tells which button ended it.
    MessageDialog dialog(title, text, okLabel, cancelLabel, m_window);
    dialog.exec();
    return dialog.answer();
}

void WidgetsInteraction::openNfcPrompt(std::function<void()> onCancel) {
    // An open prompt is first closed without its cancel callback, so only one prompt is up at a
    // time.
    closeNfcPrompt();
    auto* prompt = new MessageDialog(QStringLiteral("Сообщение"),
                                     QStringLiteral("Поднесите вашу карту ВИРЕЛ к NFC антенне устройства"), QString(),
                                     QStringLiteral("Отмена"), m_window);
    // The prompt is the connection's context, so the connection dies with it. Only a cancel answer
    // runs onCancel; either way the prompt deletes itself after finishing.
    QObject::connect(prompt, &QDialog::finished, prompt, [prompt, onCancel = std::move(onCancel)] {
        if (prompt->answer() == Interaction::answerCancel) onCancel();
        prompt->deleteLater();
    });
    m_nfcPrompt = prompt;
    // open shows it window-modal and returns at once, so the caller can go on talking to the card
    // while the prompt is up.
    prompt->open();
}

void WidgetsInteraction::closeNfcPrompt() {
    if (m_nfcPrompt) {
        // Disconnecting before done keeps the finished handler from running, so closing by code
        // never counts as a cancel.
        QObject::disconnect(m_nfcPrompt, &QDialog::finished, nullptr, nullptr);
        m_nfcPrompt->done(QDialog::Accepted);
        m_nfcPrompt->deleteLater();
    }
}

void WidgetsInteraction::openProgress(const QString& text) {
    // closeProgress also clears any file progress, so only one progress dialog of either kind is
    // up.
    closeProgress();
    m_progress = new ProgressDialog(text, m_window);
    m_progress->open();
}

void WidgetsInteraction::closeProgress() {
    if (m_progress) {
        m_progress->accept();
        m_progress->deleteLater();
    }
    if (m_fileProgress) {
        // After the disconnect, onCancel can no longer run for this dialog while it is torn down.
        QObject::disconnect(m_fileProgress, &QProgressDialog::canceled, nullptr, nullptr);
        m_fileProgress->deleteLater();
        m_fileProgress = nullptr;
    }
}

void WidgetsInteraction::openFileProgress(std::function<void()> onCancel) {
    closeProgress();
    // The range 0 to 100 matches the percentage that updateFileProgress sets.
    auto* dialog =
        new QProgressDialog(QStringLiteral("Операция выполняется..."), QStringLiteral("Прервать"), 0, 100, m_window);
    dialog->setWindowModality(Qt::WindowModal);
    // With auto close and auto reset off, reaching 100 neither hides nor resets the dialog. A
    // minimum duration of 0 shows it at once instead of after a delay.
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    dialog->setMinimumDuration(0);
    // The abort button runs onCancel; the caller still has to call closeProgress.
    QObject::connect(dialog, &QProgressDialog::canceled, dialog, std::move(onCancel));
    m_fileProgress = dialog;
    dialog->show();
}

void WidgetsInteraction::updateFileProgress(double fraction, int secondsLeft) {
    // Ignored when no file progress is open, as after closeProgress.
    if (!m_fileProgress) return;
    QString text = QStringLiteral("Операция выполняется...");
    // A negative secondsLeft means no estimate, so only the fixed text shows; 42 adds a second
    // line ending in "42 с".
    if (secondsLeft >= 0) text += QStringLiteral("\nОсталось: %1 с").arg(secondsLeft);
    m_fileProgress->setLabelText(text);
    // The fraction runs from 0 to 1 and the cast truncates: 0.375 gives 37.
    m_fileProgress->setValue(static_cast<int>(fraction * 100));
}

void WidgetsInteraction::showSnackBar(const QString& text, int durationMs) {
    SnackBar::show(m_window, text, durationMs);
}

QString WidgetsInteraction::chooseConnection(const QString& text) {
    ConnectMessage dialog(text, m_window);
    dialog.exec();
    return dialog.answer();
}

bool WidgetsInteraction::showPasswordPrompt(PasMode mode,
                                            const std::function<PromptVerdict(const QString& entry)>& confirm) {
    PasswordDialog dialog(mode, confirm, m_forgotAction, m_window);
    // True only when the dialog is accepted. confirm judges each entry, and the forgot action is
    // the one set before this call.
    return dialog.exec() == QDialog::Accepted;
}

void WidgetsInteraction::setWakeLock(bool on) {
    // on acquires the lock, off releases it.
    if (on)
        m_wakeLock.acquire();
    else
        m_wakeLock.release();
}

std::optional<QString> WidgetsInteraction::chooseOpenFile(const QString& title) {
    QFileDialog dialog(m_window, title);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(QStringLiteral("all (*)"));
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Select"));
    // A cancel, or an accept with no file selected, gives nullopt.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

std::optional<QString> WidgetsInteraction::chooseSaveFile(const QString& title, const QString& suggestedPath) {
    // A cancelled dialog returns an empty path, reported as nullopt; suggestedPath seeds the
    // folder and name shown.
    const QString path = QFileDialog::getSaveFileName(m_window, title, suggestedPath);
    return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
}

std::optional<QString> WidgetsInteraction::chooseDirectory(const QString& title) {
    const QString path = QFileDialog::getExistingDirectory(m_window, title);
    return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
}

std::optional<QString> WidgetsInteraction::shareFile(const QString& path, const QString&) {
    // An e-mail draft with the file attached; without a mail helper, the file manager shows the file's folder.
    const QString mailer = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
    // Success of either route returns nullopt. Text comes back only when both the mail helper and
    // the folder fail, and it names the folder.
    if (!mailer.isEmpty() && QProcess::startDetached(mailer, {QStringLiteral("--attach"), path})) return std::nullopt;
    const QString folder = QFileInfo(path).absolutePath();
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(folder))) return std::nullopt;
    return QStringLiteral("нет приложения для папки %1").arg(folder);
}

std::optional<QString> WidgetsInteraction::viewFile(const QString& path) {
    // nullopt on success; otherwise a message naming the file.
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(path))) return std::nullopt;
    return QStringLiteral("нет приложения для файла %1").arg(path);
}

// Unlike viewFile, nothing comes back to the caller here.
void WidgetsInteraction::openUrl(const QString& url) { QDesktopServices::openUrl(QUrl(url)); }
