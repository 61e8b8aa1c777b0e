// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QPointer>

#include "base/interaction.h"
#include "widgets/password_dialog.h"

// Forward declarations are enough here, since the header holds these classes only through
// pointers.
class MessageDialog;
class ProgressDialog;
class QProgressDialog;
class QWidget;

// The dialogs of the desktop: every flow's questions and notices as modal dialogs over the main window.
class WidgetsInteraction : public Interaction {
public:
    explicit WidgetsInteraction(QWidget* window);
    ~WidgetsInteraction() override;

    void setForgotPasswordAction(PasswordDialog::ForgotAction action);

    QString showMessage(const QString& title, const QString& text, const QString& okLabel,
                        const QString& cancelLabel = {}) override;
    QString askBeforeLeaving(const QString& title, const QString& text, const QString& okLabel,
                             const QString& cancelLabel) override;
    // Once onCancel has run, ReaderConnection::connectNFC no longer calls closeNfcPrompt itself.
    void openNfcPrompt(std::function<void()> onCancel) override;
    void closeNfcPrompt() override;
    void openProgress(const QString& text) override;
    void closeProgress() override;
    void openFileProgress(std::function<void()> onCancel) override;
    void updateFileProgress(double fraction, int secondsLeft) override;
    void showSnackBar(const QString& text, int durationMs = snackBarDefaultMs) override;
    QString chooseConnection(const QString& text) override;
    // triesLeft is a callable rather than a number, so the count can be fetched anew each time it
    // is needed, for example after confirm has refused an entry.
    bool showPasswordPrompt(PasMode mode, const std::function<int()>& triesLeft,
                            const std::function<PromptVerdict(const SecretText& entry)>& confirm) override;

private:
    QWidget* m_window;
    PasswordDialog::ForgotAction m_forgotAction;
    // A QPointer turns null once the dialog it points to is destroyed, whoever destroys it, so a
    // null field means no such dialog is alive.
    QPointer<MessageDialog> m_nfcPrompt;
    QPointer<ProgressDialog> m_progress;
    QPointer<QProgressDialog> m_fileProgress;
    // The window's contents, kept from input while a file operation runs.
    QList<QPointer<QWidget>> m_heldContents;
};
