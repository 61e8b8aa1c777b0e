// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <chrono>
#include <map>
#include <optional>

#include "base/interaction.h"
#include "base/platform_services.h"
#include "secret_source.h"

// Whether the process has a terminal to ask a person on.
bool hasTerminal();

// The dialogs of the command line: notices on standard error, questions answered on the terminal or by --yes, the
// PIN read without echo or from a descriptor, a progress bar on standard error that Ctrl-C, SIGTERM or SIGHUP
// interrupts. A terminal
// has no pickers, hand-offs or screen to keep awake: its platform services do nothing.
class TerminalInteraction : public Interaction, public PlatformServices {
public:
    TerminalInteraction(bool answerYes, SecretSource& pinSource);

    // The prompt for that secret reads from this source instead of the PIN's.
    void setSecretSource(PasMode mode, SecretSource& source);

    // Whether an error was shown: the command then fails.
    bool errorShown() const { return m_errorShown; }
    // Whether a prompt found its secret blocked.
    bool secretBlocked() const { return m_secretBlocked; }

    QString showMessage(const QString& title, const QString& text, const QString& okLabel,
                        const QString& cancelLabel = {}) override;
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
    bool m_answerYes;
    SecretSource& m_pinSource;
    std::map<PasMode, SecretSource*> m_secretSources;
    bool m_errorShown = false;
    bool m_secretBlocked = false;
    bool m_errorQuestionConfirmed = false;  // --yes confirms one question of an error, see showMessage
    // The bar is for a person watching a terminal: a log would only collect its redraws.
    bool m_barShown;
    bool m_barDrawn = false;
    std::function<void()> m_cancelFileProgress;
    std::optional<std::chrono::steady_clock::time_point> m_lastDrawn;
};

// The text as a terminal may be given it: each control or format character spelled as \xHH (\x1b) or \uHHHH, so that
// a name or value from a token or a file can neither drive the terminal nor hide what follows it. Line breaks stay
// when kept.
QString escapedForTerminal(const QString& text, bool keepLineBreaks = false);

// Writes a line to standard error, escaped for the terminal.
void printError(const QString& text);
// Writes a line to standard error unless notes are silenced (--quiet): what went well, progress, the token named.
void printNote(const QString& text);
void setNotesShown(bool shown);
