// SPDX-License-Identifier: GPL-3.0-or-later
#include "terminal_interaction.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <utility>

#include "base/texts.h"
#include "base/visible_text.h"
#include "signals.h"

namespace {

constexpr int barWidth = 30;
// A bar redrawn for every small chunk would fill a log with megabytes of itself.
constexpr auto barRedrawSpacing = std::chrono::milliseconds(100);

// "ОК" and "Да" answer yes, whatever the button says.
bool isYes(const QString& answer, const QString& okLabel) {
    const QString word = answer.trimmed().toLower();
    return word == okLabel.toLower() || word == QStringLiteral("y") || word == QStringLiteral("yes") ||
           word == QStringLiteral("д") || word == QStringLiteral("да") || word == QStringLiteral("ok") ||
           word == QStringLiteral("ок");
}

bool notesShown = true;

// The flows' advice speaks of a window and a clipboard; a command line has neither.
constexpr std::pair<const char*, const char*> terminalWording[] = {
    {"Попробуйте перезапустить приложение.", "Повторите команду."},
    {"Попробуйте перезапустить программу.", "Повторите команду."},
    {"Данные автоматически скопированы в буфер обмена.", "Данные выведены на стандартный вывод."},
};

}  // namespace

bool hasTerminal() {
    const int tty = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
    if (tty < 0) return false;
    ::close(tty);
    return true;
}

QString escapedForTerminal(const QString& text, bool keepLineBreaks) {
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar character : text) {
        const char16_t code = character.unicode();
        if (!isControlOrFormat(code) || (keepLineBreaks && code == u'\n'))
            escaped += character;
        else if (code <= 0xFF)
            escaped += QStringLiteral("\\x%1").arg(code, 2, 16, QLatin1Char('0'));
        else
            escaped += QStringLiteral("\\u%1").arg(code, 4, 16, QLatin1Char('0'));
    }
    return escaped;
}

void printError(const QString& text) {
    std::fprintf(stderr, "%s\n", escapedForTerminal(text, true).toUtf8().constData());
}

void printNote(const QString& text) {
    if (notesShown) printError(text);
}

void setNotesShown(bool shown) { notesShown = shown; }

TerminalInteraction::TerminalInteraction(bool answerYes, SecretSource& pinSource)
    : m_answerYes(answerYes), m_pinSource(pinSource), m_barShown(notesShown && ::isatty(STDERR_FILENO)) {}

void TerminalInteraction::setSecretSource(PasMode mode, SecretSource& source) { m_secretSources[mode] = &source; }

QString TerminalInteraction::showMessage(const QString& title, const QString& text, const QString& okLabel,
                                         const QString& cancelLabel) {
    if (title == SharedText::titleError) m_errorShown = true;
    QString flat = QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Texts written for a dialog with its own title may begin with that title already.
    if (flat.startsWith(title + QStringLiteral(": "))) flat.remove(0, title.size() + 2);
    for (const auto& [dialog, terminal] : terminalWording)
        flat.replace(QString::fromUtf8(dialog), QString::fromUtf8(terminal));
    if (cancelLabel.isEmpty()) {
        (title == SharedText::titleError ? printError : printNote)(title + QStringLiteral(": ") + flat);
        return answerOk;
    }
    // An error's question asks to fix something and try again (attach the token, say). Unattended, nobody fixes it:
    // confirming it once more would only repeat what failed, for as many tries as the flow allows.
    const bool repeatedError = title == SharedText::titleError && m_errorQuestionConfirmed;
    if (m_answerYes && !repeatedError) {
        m_errorQuestionConfirmed = m_errorQuestionConfirmed || title == SharedText::titleError;
        printNote(title + QStringLiteral(": ") + flat + QStringLiteral(" → ") + okLabel);
        return answerOk;
    }
    if (m_answerYes) {
        printError(title + QStringLiteral(": ") + flat + QStringLiteral(" → ") + cancelLabel +
                   QStringLiteral(" (--yes подтверждает вопрос ошибки один раз)"));
        return answerCancel;
    }
    const auto answer = askTerminal(QStringLiteral("%1: %2 [%3/%4] ").arg(title, flat, okLabel, cancelLabel));
    if (!answer)
        printError(title + QStringLiteral(": ") + flat + QStringLiteral(" → ") + cancelLabel +
                   QStringLiteral(" (нет терминала; подтверждает --yes)"));
    return answer && isYes(*answer, okLabel) ? answerOk : answerCancel;
}

void TerminalInteraction::openNfcPrompt(std::function<void()>) {
    printNote(QStringLiteral("Поднесите вашу карту ВИРЕЛ к NFC антенне устройства"));
}

void TerminalInteraction::closeNfcPrompt() {}

void TerminalInteraction::openProgress(const QString&) {}

void TerminalInteraction::closeProgress() {
    // The finished bar goes: the line is left to the next message.
    if (m_barDrawn) std::fputs("\r\033[K", stderr);
    m_barDrawn = false;
    m_cancelFileProgress = nullptr;
    setCancellable(false);
}

void TerminalInteraction::openFileProgress(std::function<void()> onCancel) {
    m_cancelFileProgress = std::move(onCancel);
    m_lastDrawn.reset();
    setCancellable(true);
}

void TerminalInteraction::updateFileProgress(double fraction, int secondsLeft) {
    // The pipeline reports after each chunk and looks at its cancel flag before the next one.
    if (cancelRequested() && m_cancelFileProgress) m_cancelFileProgress();
    if (!m_barShown) return;
    const auto now = std::chrono::steady_clock::now();
    if (fraction < 1 && m_lastDrawn && now - *m_lastDrawn < barRedrawSpacing) return;
    m_lastDrawn = now;
    const int percent = static_cast<int>(fraction * 100);
    const int filled = static_cast<int>(fraction * barWidth);
    QString bar = QStringLiteral("\r[") + QString(filled, QLatin1Char('#')) +
                  QString(barWidth - filled, QLatin1Char(' ')) + QStringLiteral("] %1%").arg(percent, 3);
    if (secondsLeft >= 0) bar += QStringLiteral("  Осталось: %1 с   ").arg(secondsLeft);
    std::fputs(bar.toUtf8().constData(), stderr);
    std::fflush(stderr);
    m_barDrawn = true;
}

void TerminalInteraction::showSnackBar(const QString& text, int) { printNote(text); }

QString TerminalInteraction::chooseConnection(const QString&) { return answerUsb; }

bool TerminalInteraction::showPasswordPrompt(PasMode mode, const std::function<int()>& triesLeft,
                                             const std::function<PromptVerdict(const SecretText& entry)>& confirm) {
    const auto chosen = m_secretSources.find(mode);
    SecretSource& source = chosen == m_secretSources.end() ? m_pinSource : *chosen->second;
    for (;;) {
        const int tries = triesLeft ? triesLeft() : -1;
        // The count is for a person about to type; a blocked secret is the command's failure.
        if (tries == 0) {
            printError(triesLeftText(mode, tries));
            m_secretBlocked = true;
            return false;
        }
        if (tries > 0 && source.fromTerminal()) printNote(triesLeftText(mode, tries));
        const auto entry = source.read(pasModeTitle(mode) + QStringLiteral(": "));
        if (!entry) {
            if (!secretRefused())
                printError(source.fromTerminal()
                               ? QStringLiteral("virel-nx: нет терминала, чтобы спросить %1 (укажите дескриптор)")
                                     .arg(pasModeTitle(mode))
                               : QStringLiteral("virel-nx: %1 не прочитан из дескриптора (конец ввода)")
                                     .arg(pasModeTitle(mode)));
            m_errorShown = true;
            return false;
        }
        if (confirm(*entry) == PromptVerdict::Close) return true;
        // A script's descriptor holds one try; only a person at the terminal tries again.
        if (!source.fromTerminal()) return false;
    }
}

// A terminal session, often on a server, has no screen of its own to keep awake.
void TerminalInteraction::setWakeLock(bool) {}

std::optional<QString> TerminalInteraction::chooseOpenFile(const QString&) { return std::nullopt; }

std::optional<QString> TerminalInteraction::chooseSaveFile(const QString&, const QString&) { return std::nullopt; }

std::optional<QString> TerminalInteraction::chooseDirectory(const QString&, const QString&) { return std::nullopt; }

std::optional<QString> TerminalInteraction::shareFile(const QString& path, const QString&) {
    printError(path);
    return std::nullopt;
}

std::optional<QString> TerminalInteraction::viewFile(const QString& path) {
    printError(path);
    return std::nullopt;
}

void TerminalInteraction::openUrl(const QString& url) { printError(url); }
