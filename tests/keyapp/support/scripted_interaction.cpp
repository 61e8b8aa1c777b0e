// SPDX-License-Identifier: GPL-3.0-or-later
#include "scripted_interaction.h"

#include <gtest/gtest.h>

#include <QScopeGuard>

namespace {

// Formats a dialog for failure messages as kind "title" / "text".
std::string describe(const QString& kind, const QString& title, const QString& text) {
    return QStringLiteral("%1 \"%2\" / \"%3\"").arg(kind, title, text).toStdString();
}

}  // namespace

// A test that never calls expectAllShown still gets its leftover steps reported when the script is
// destroyed.
ScriptedInteraction::~ScriptedInteraction() {
    if (!m_checked) expectAllShown();
}

// Steps are matched strictly in the order they are added; each expect call returns the script so
// calls can be chained.
ScriptedInteraction& ScriptedInteraction::expectMessage(const QString& title, const QString& text,
                                                        const QString& answer) {
    m_script.push_back(Step{QStringLiteral("message"), title, text, answer, {}, false});
    return *this;
}

// The text stays empty because showPasswordPrompt records an empty text, and take compares kind,
// title and text exactly.
ScriptedInteraction& ScriptedInteraction::expectPasswordPrompt(PasMode mode, const QStringList& entries) {
    m_script.push_back(Step{QStringLiteral("password"), pasModeTitle(mode), {}, {}, entries, false});
    return *this;
}

// Title and text must equal, character for character, what openNfcPrompt records, or take fails
// the test.
ScriptedInteraction& ScriptedInteraction::expectNfcPrompt(bool cancel) {
    m_script.push_back(Step{QStringLiteral("nfc"),
                            QStringLiteral("Сообщение"),
                            QStringLiteral("Поднесите вашу карту ВИРЕЛ к NFC антенне устройства"),
                            {},
                            {},
                            cancel});
    return *this;
}

ScriptedInteraction& ScriptedInteraction::expectConnectionChoice(const QString& text, const QString& answer) {
    m_script.push_back(Step{QStringLiteral("choice"), QStringLiteral("Подключение ВИРЕЛ"), text, answer, {}, false});
    return *this;
}

// m_checked stops the destructor from checking again, and clearing the script keeps a second call
// from reporting the same steps twice.
void ScriptedInteraction::expectAllShown() {
    m_checked = true;
    for (const Step& step : m_script)
        ADD_FAILURE() << "expected dialog never shown: " << describe(step.kind, step.title, step.text);
    m_script.clear();
}

QList<ScriptedInteraction::Shown> ScriptedInteraction::shownOfKind(const QString& kind) const {
    QList<Shown> matching;
    for (const Shown& entry : m_shown) {
        if (entry.kind == kind) matching.append(entry);
    }
    return matching;
}

// The dialog is recorded before any check, so shown() lists unexpected and mismatched dialogs too.
// A mismatch leaves the step at the front of the script, so it is reported again later as never
// shown. Buttons are recorded but never compared.
std::optional<ScriptedInteraction::Step> ScriptedInteraction::take(const Shown& shown) {
    m_shown.append(shown);
    if (m_script.empty()) {
        ADD_FAILURE() << "unexpected dialog: " << describe(shown.kind, shown.title, shown.text);
        return std::nullopt;
    }
    Step step = m_script.front();
    if (step.kind != shown.kind || step.title != shown.title || step.text != shown.text) {
        ADD_FAILURE() << "expected " << describe(step.kind, step.title, step.text) << " but got "
                      << describe(shown.kind, shown.title, shown.text);
        return std::nullopt;
    }
    m_script.pop_front();
    return step;
}

QString ScriptedInteraction::showMessage(const QString& title, const QString& text, const QString& okLabel,
                                         const QString& cancelLabel) {
    return message(title, text, okLabel, cancelLabel, false);
}

QString ScriptedInteraction::askBeforeLeaving(const QString& title, const QString& text, const QString& okLabel,
                                              const QString& cancelLabel) {
    return message(title, text, okLabel, cancelLabel, true);
}

// Buttons are listed cancel first, then ok: labels "Да" and "Нет" give ["Нет", "Да"], and a
// message without a cancel label has only the ok button. An unmatched dialog is answered
// answerCancel.
QString ScriptedInteraction::message(const QString& title, const QString& text, const QString& okLabel,
                                     const QString& cancelLabel, bool dismissable) {
    QStringList buttons;
    if (!cancelLabel.isEmpty()) buttons << cancelLabel;
    buttons << okLabel;
    const auto step = take(Shown{QStringLiteral("message"), title, text, buttons});
    if (!step) return answerCancel;
    // These checks only add failures; the script's answer is still returned to the flow.
    if (step->answer == answerCancel && cancelLabel.isEmpty())
        ADD_FAILURE() << "the script cancels a dialog that has no cancelling button: " << text.toStdString();
    if (step->answer == answerDismissed && !dismissable)
        ADD_FAILURE() << "the script dismisses a dialog that only its buttons close: " << text.toStdString();
    return step->answer;
}

void ScriptedInteraction::openNfcPrompt(std::function<void()> onCancel) {
    const auto step = take(Shown{QStringLiteral("nfc"),
                                 QStringLiteral("Сообщение"),
                                 QStringLiteral("Поднесите вашу карту ВИРЕЛ к NFC антенне устройства"),
                                 {QStringLiteral("Отмена")}});
    // A cancelling step runs onCancel before openNfcPrompt returns, inside the flow's own call.
    if (step && step->cancel) onCancel();
}

// Closing is neither recorded nor checked.
void ScriptedInteraction::closeNfcPrompt() {}

// Progress is recorded without a title or buttons and is never matched against the script.
void ScriptedInteraction::openProgress(const QString& text) {
    m_shown.append(Shown{QStringLiteral("progress"), {}, text, {}});
    m_progressOpen = true;
}

// Dropping the callback makes a later pressFileProgressCancel do nothing.
void ScriptedInteraction::closeProgress() {
    m_progressOpen = false;
    m_cancelFileProgress = nullptr;
}

void ScriptedInteraction::openFileProgress(std::function<void()> onCancel) {
    m_shown.append(
        Shown{QStringLiteral("progress"), {}, QStringLiteral("Операция выполняется..."), {QStringLiteral("Прервать")}});
    m_progressOpen = true;
    m_cancelFileProgress = std::move(onCancel);
}

// Once a report arrives with no wake lock change yet, or with the last change a release, the flag
// stays false: nothing ever sets it back to true.
void ScriptedInteraction::updateFileProgress(double fraction, int) {
    m_progressFractions.append(fraction);
    if (m_wakeLockChanges.isEmpty() || !m_wakeLockChanges.last()) m_wakeLockHeldThroughProgress = false;
}

void ScriptedInteraction::pressFileProgressCancel() {
    if (m_cancelFileProgress) m_cancelFileProgress();
}

void ScriptedInteraction::showSnackBar(const QString& text, int) {
    m_shown.append(Shown{QStringLiteral("snackbar"), {}, text, {}});
}

QString ScriptedInteraction::chooseConnection(const QString& text) {
    const auto step = take(Shown{QStringLiteral("choice"),
                                 QStringLiteral("Подключение ВИРЕЛ"),
                                 text,
                                 {answerUsb, answerNfc, QStringLiteral("Отмена")}});
    return step ? step->answer : answerCancel;
}

// A prompt whose step does not match is treated as cancelled. Tries are recorded on opening and
// after each refused entry: with triesLeft giving 3 and then 2, one refused entry and then one
// answered Close, triesShown gets [3, 2], verdicts gets the two verdicts, and true is returned. An
// empty entries list records the tries once and returns false.
bool ScriptedInteraction::showPasswordPrompt(PasMode mode, const std::function<int()>& triesLeft,
                                             const std::function<PromptVerdict(const SecretText& entry)>& confirm) {
    auto step = take(
        Shown{QStringLiteral("password"), pasModeTitle(mode), {}, {QStringLiteral("Отмена"), QStringLiteral("ОК")}});
    if (!step) return false;
    // The script's copies of what it typed go as a prompt's do: a memory scan finds only the application's.
    const auto wipeEntries = qScopeGuard([&step] {
        for (QString& entry : step->entries) wipe(entry);
    });
    const auto showTries = [&] {
        // Records -1 when the flow passes no tries function.
        m_triesShown.append(triesLeft ? triesLeft() : -1);
        return m_triesShown.last();
    };
    int tries = showTries();
    for (const QString& entry : step->entries) {
        if (tries == 0) {
            ADD_FAILURE() << "the script types into a blocked prompt: " << pasModeTitle(mode).toStdString();
            return false;
        }
        // The SecretText is built from the step's own copy, which the guard wipes when the prompt
        // returns.
        const PromptVerdict verdict = confirm(SecretText(entry));
        m_verdicts.append(verdict);
        if (verdict == PromptVerdict::Close) return true;
        tries = showTries();
    }
    return false;
}

// Every call is appended, so taking the lock twice shows up as two true entries.
void ScriptedInteraction::setWakeLock(bool on) { m_wakeLockChanges.append(on); }

// Every picker and hand-off fails the test and answers with no choice.
std::optional<QString> ScriptedInteraction::chooseOpenFile(const QString&) {
    ADD_FAILURE() << "unexpected file dialog";
    return std::nullopt;
}

std::optional<QString> ScriptedInteraction::chooseSaveFile(const QString&, const QString&) {
    ADD_FAILURE() << "unexpected file dialog";
    return std::nullopt;
}

std::optional<QString> ScriptedInteraction::chooseDirectory(const QString&, const QString&) {
    ADD_FAILURE() << "unexpected directory dialog";
    return std::nullopt;
}

std::optional<QString> ScriptedInteraction::shareFile(const QString& path, const QString&) {
    ADD_FAILURE() << "unexpected share of " << path.toStdString();
    return std::nullopt;
}

std::optional<QString> ScriptedInteraction::viewFile(const QString& path) {
    ADD_FAILURE() << "unexpected view of " << path.toStdString();
    return std::nullopt;
}

void ScriptedInteraction::openUrl(const QString& url) { ADD_FAILURE() << "unexpected link " << url.toStdString(); }
