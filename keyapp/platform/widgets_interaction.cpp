// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets_interaction.h"

#include <QProgressDialog>
#include <utility>

#include "base/texts.h"
#include "widgets/connect_message.h"
#include "widgets/message_dialog.h"
#include "widgets/progress_dialog.h"
#include "widgets/snack_bar.h"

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
    MessageDialog dialog(title, text, okLabel, cancelLabel, m_window);
    dialog.exec();
    return dialog.answer();
}

// The only difference from showMessage is allowDismissing on the dialog.
QString WidgetsInteraction::askBeforeLeaving(const QString& title, const QString& text, const QString& okLabel,
                                             const QString& cancelLabel) {
    MessageDialog dialog(title, text, okLabel, cancelLabel, m_window);
    dialog.allowDismissing();
    dialog.exec();
    return dialog.answer();
}

void WidgetsInteraction::openNfcPrompt(std::function<void()> onCancel) {
    // Any earlier prompt is closed first, so only one prompt is tracked at a time.
    closeNfcPrompt();
    auto* prompt = new MessageDialog(SharedText::titleMessage,
                                     QStringLiteral("Поднесите вашу карту ВИРЕЛ к NFC антенне устройства"), QString(),
                                     SharedText::buttonCancel, m_window);
    // onCancel runs only when the answer is cancel, and the prompt deletes itself after it
    // finishes in any way.
    QObject::connect(prompt, &QDialog::finished, prompt, [prompt, onCancel = std::move(onCancel)] {
        if (prompt->answer() == Interaction::answerCancel) onCancel();
        prompt->deleteLater();
    });
    m_nfcPrompt = prompt;
    // open() returns at once, so the caller goes on while the prompt stays on screen.
    prompt->open();
}

void WidgetsInteraction::closeNfcPrompt() {
    if (m_nfcPrompt) {
        // The finished connection is removed before done(), so closing the prompt from code never
        // reaches onCancel; the deleteLater here takes the place of the one in that lambda.
        QObject::disconnect(m_nfcPrompt, &QDialog::finished, nullptr, nullptr);
        m_nfcPrompt->done(QDialog::Accepted);
        m_nfcPrompt->deleteLater();
    }
}

void WidgetsInteraction::openProgress(const QString& text) {
    // closeProgress ends both kinds of progress, so opening one replaces whichever was showing.
    closeProgress();
    m_progress = new ProgressDialog(text, m_window);
    m_progress->open();
}

// Ends the plain progress and the file progress alike, and gives back input to the window contents
// that openFileProgress disabled.
void WidgetsInteraction::closeProgress() {
    if (m_progress) {
        m_progress->accept();
        m_progress->deleteLater();
    }
    if (m_fileProgress) {
        QObject::disconnect(m_fileProgress, &QProgressDialog::canceled, nullptr, nullptr);
        // Gone from the screen now: the next question must not open under a finished progress window.
        m_fileProgress->hide();
        m_fileProgress->deleteLater();
        m_fileProgress = nullptr;
    }
    // The list is emptied before the widgets are enabled again, and widgets deleted in the
    // meantime are skipped.
    for (const QPointer<QWidget>& held : std::exchange(m_heldContents, {}))
        if (held) held->setEnabled(true);
}

void WidgetsInteraction::openFileProgress(std::function<void()> onCancel) {
    closeProgress();
    auto* dialog = new QProgressDialog(SharedText::operationInProgress, QStringLiteral("Прервать"), 0, 100, m_window);
    // Not modal: a window blocked by a modal dialog never hears its close button, which must ask whether to stop the
    // operation. Its contents take no input meanwhile instead.
    dialog->setWindowModality(Qt::NonModal);
    for (QWidget* content : m_window->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        // Contents that were already disabled are neither touched nor remembered, so they stay
        // disabled after closeProgress.
        if (content->isWindow() || !content->isEnabled()) continue;
        content->setEnabled(false);
        m_heldContents.append(content);
    }
    // Reaching 100 neither hides nor resets the dialog, and it shows without delay; only
    // closeProgress ends it.
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    dialog->setMinimumDuration(0);
    // Once closeProgress has removed this connection, the cancel signal no longer calls onCancel.
    QObject::connect(dialog, &QProgressDialog::canceled, dialog, std::move(onCancel));
    m_fileProgress = dialog;
    dialog->show();
}

// Calls after closeProgress, or before any file progress was opened, do nothing.
void WidgetsInteraction::updateFileProgress(double fraction, int secondsLeft) {
    if (!m_fileProgress) return;
    QString text = SharedText::operationInProgress;
    // A negative count leaves out the remaining-time line; 12 adds "Осталось: 12 с".
    if (secondsLeft >= 0) text += QStringLiteral("\nОсталось: %1 с").arg(secondsLeft);
    m_fileProgress->setLabelText(text);
    // The fraction is scaled to the dialog's 0 to 100 range and truncated; for example, 0.427
    // becomes 42.
    m_fileProgress->setValue(static_cast<int>(fraction * 100));
}

void WidgetsInteraction::showSnackBar(const QString& text, int durationMs) {
    SnackBar::show(m_window, text, durationMs);
}

// The dialog is modal, and its answer text is returned as it stands.
QString WidgetsInteraction::chooseConnection(const QString& text) {
    ConnectMessage dialog(text, m_window);
    dialog.exec();
    return dialog.answer();
}

bool WidgetsInteraction::showPasswordPrompt(PasMode mode, const std::function<int()>& triesLeft,
                                            const std::function<PromptVerdict(const SecretText& entry)>& confirm) {
    // The forgot action is whatever setForgotPasswordAction last stored; the result is true only
    // when the dialog is accepted.
    PasswordDialog dialog(mode, confirm, m_forgotAction, m_window, triesLeft);
    return dialog.exec() == QDialog::Accepted;
}
