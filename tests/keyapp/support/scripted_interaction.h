// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <deque>

#include "base/interaction.h"
#include "base/platform_services.h"

// Answers the flows' dialogs from a script, in the order they open, and records everything shown.
// A dialog the script does not expect, or one that differs in kind, title or text, fails the running test.
// It is the flows' platform too: it records the wake lock beside the progress it must cover, and fails the test on
// any picker or hand-off a test did not ask for.
class ScriptedInteraction : public Interaction, public PlatformServices {
public:
    struct Shown {
        QString kind;  // "message", "nfc", "progress", "snackbar", "choice", "password"
        QString title;
        QString text;
        QStringList buttons;
    };

    ~ScriptedInteraction() override;

    ScriptedInteraction& expectMessage(const QString& title, const QString& text, const QString& answer = answerOk);
    // Types each entry in turn into the prompt; when all were refused the prompt is cancelled. A blocked prompt (0
    // tries) takes no entry: typing into one fails the test.
    ScriptedInteraction& expectPasswordPrompt(PasMode mode, const QStringList& entries);
    ScriptedInteraction& expectNfcPrompt(bool cancel);
    ScriptedInteraction& expectConnectionChoice(const QString& text, const QString& answer);

    // Fails the test when expected dialogs were never shown.
    void expectAllShown();

    const QList<Shown>& shown() const { return m_shown; }
    QList<Shown> shownOfKind(const QString& kind) const;
    const QList<PromptVerdict>& verdicts() const { return m_verdicts; }
    // The tries each prompt showed on opening and after each refused entry (-1: none shown).
    const QList<int>& triesShown() const { return m_triesShown; }
    bool progressOpen() const { return m_progressOpen; }
    // The fractions a file progress dialog showed; pressFileProgressCancel presses its "Прервать".
    const QList<double>& progressFractions() const { return m_progressFractions; }
    void pressFileProgressCancel();
    // Every change of the wake lock in order: true when taken, false when released.
    const QList<bool>& wakeLockChanges() const { return m_wakeLockChanges; }
    // Whether the wake lock was held at every progress report so far.
    bool wakeLockHeldThroughProgress() const { return m_wakeLockHeldThroughProgress; }

    QString showMessage(const QString& title, const QString& text, const QString& okLabel,
                        const QString& cancelLabel = {}) override;
    // A message too; the script may answer it answerDismissed.
    QString askBeforeLeaving(const QString& title, const QString& text, const QString& okLabel,
                             const QString& cancelLabel) override;
    void openNfcPrompt(std::function<void()> onCancel) override;
    void closeNfcPrompt() override;
    void openProgress(const QString& text) override;
    void closeProgress() override;
    void openFileProgress(std::function<void()> onCancel) override;
    void updateFileProgress(double fraction, int secondsLeft) override;
    void showSnackBar(const QString& text, int durationMs = snackBarDefaultMs) override;
    QString chooseConnection(const QString& text) override;
    bool showPasswordPrompt(PasMode mode, const std::function<int()>& triesLeft,
                            const std::function<PromptVerdict(const SecretText& entry)>& confirm) override;

    void setWakeLock(bool on) override;

    std::optional<QString> chooseOpenFile(const QString& title) override;
    std::optional<QString> chooseSaveFile(const QString& title, const QString& suggestedPath) override;
    std::optional<QString> chooseDirectory(const QString& title, const QString& startDir) override;
    std::optional<QString> shareFile(const QString& path, const QString& mimeType) override;
    std::optional<QString> viewFile(const QString& path) override;
    void openUrl(const QString& url) override;

private:
    struct Step {
        QString kind;
        QString title;
        QString text;
        QString answer;
        QStringList entries;
        bool cancel = false;
    };

    QString message(const QString& title, const QString& text, const QString& okLabel, const QString& cancelLabel,
                    bool dismissable);
    // The next step when it matches; otherwise fails the test and answers nothing.
    std::optional<Step> take(const Shown& shown);

    std::deque<Step> m_script;
    QList<Shown> m_shown;
    QList<PromptVerdict> m_verdicts;
    QList<int> m_triesShown;
    bool m_progressOpen = false;
    QList<double> m_progressFractions;
    std::function<void()> m_cancelFileProgress;
    QList<bool> m_wakeLockChanges;
    bool m_wakeLockHeldThroughProgress = true;
    bool m_checked = false;
};
