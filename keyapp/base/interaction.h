// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <functional>

#include "pas_mode.h"
#include "secret_text.h"

// What the password prompt does after its confirmation routine has run.
enum class PromptVerdict {
    Close,       // the secret was accepted: the prompt closes with "OK"
    KeepEntry,   // refused: the prompt stays open with the entry as typed
    ClearEntry,  // refused: the prompt stays open with an empty entry
};

// The only way flows talk to the user. The Widgets implementation shows real dialogs; tests script the answers.
// Every call blocks until the user has answered (the GUI stays responsive meanwhile), except the NFC prompt,
// the progress dialog and the snack bar, which stay up while the caller goes on.
class Interaction {
public:
    static inline const QString answerOk = QStringLiteral("OK");
    static inline const QString answerCancel = QStringLiteral("Cancel");
    static inline const QString answerUsb = QStringLiteral("USB");
    static inline const QString answerNfc = QStringLiteral("NFC");
    // The user closed a question on the way out (Escape, the window's close button) without choosing.
    static inline const QString answerDismissed = QStringLiteral("Dismissed");

    virtual ~Interaction() = default;

    // Confirming button on the right; the cancelling one only when its label is not empty.
    // Answers answerOk or answerCancel; the back action never closes it.
    virtual QString showMessage(const QString& title, const QString& text, const QString& okLabel,
                                const QString& cancelLabel = {}) = 0;

    // The question asked before work would be left behind ("Сохранить на носитель внесённые изменения?"): as
    // showMessage, but closing it without choosing answers answerDismissed, and the user stays where they were.
    // Front ends whose dialogs cannot be closed so ask showMessage's question.
    virtual QString askBeforeLeaving(const QString& title, const QString& text, const QString& okLabel,
                                     const QString& cancelLabel) {
        return showMessage(title, text, okLabel, cancelLabel);
    }

    // Opens the NFC prompt and returns at once; onCancel runs when the user presses "Отмена".
    virtual void openNfcPrompt(std::function<void()> onCancel) = 0;
    virtual void closeNfcPrompt() = 0;

    // Non-dismissable progress dialog with the given text ("Операция выполняется...", "Подключение...").
    virtual void openProgress(const QString& text) = 0;
    virtual void closeProgress() = 0;

    // The progress of a file operation: "Операция выполняется...", the seconds left, the percentage and "Прервать",
    // which runs onCancel. closeProgress closes it. A secondsLeft of -1 hides the time left.
    virtual void openFileProgress(std::function<void()> onCancel) = 0;
    virtual void updateFileProgress(double fraction, int secondsLeft) = 0;

    static constexpr int snackBarDefaultMs = 1400;
    virtual void showSnackBar(const QString& text, int durationMs = snackBarDefaultMs) = 0;

    // The USB/NFC choice; answers answerUsb, answerNfc or answerCancel.
    virtual QString chooseConnection(const QString& text) = 0;

    // The password prompt. confirm runs with each non-empty entry the user confirms; true when it answered Close,
    // false when the user cancelled. triesLeft (may be empty) is asked on opening and after each refused entry: a
    // count is shown, 0 means blocked and takes no entry, a negative count shows nothing.
    virtual bool showPasswordPrompt(PasMode mode, const std::function<int()>& triesLeft,
                                    const std::function<PromptVerdict(const SecretText& entry)>& confirm) = 0;
};
