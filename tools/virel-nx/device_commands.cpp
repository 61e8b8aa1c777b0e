// SPDX-License-Identifier: GPL-3.0-or-later
#include "device_commands.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <utility>

#include "card_utils/connection_flow.h"
#include "commands.h"
#include "passwords/password_change.h"
#include "reader_connection/reader_connection.h"
#include "service/device_service.h"
#include "terminal_interaction.h"

// The current value is read first, then the new one, and the repeat only from a terminal. A
// refused line stops before anything further is asked. Any problem from checkPasswordChange is
// printed in field order and the card is not touched. Only a successful changePassword gives
// exitSuccess.
int changeSecret(CardContext& card, PasChangeMode mode, SecretSource& current, SecretSource& fresh) {
    const PasChangeTexts& texts = pasChangeTexts(mode);
    PasswordChangeEntry entry;
    // False when the source refused the line: nothing more is asked.
    const auto read = [](SecretSource& source, const QString& prompt, SecretText& into) {
        std::optional<SecretText> line = source.read(prompt + QStringLiteral(": "));
        if (line) into = std::move(*line);
        return !secretRefused();
    };
    if (!read(current, texts.currentWord, entry.current) ||
        !read(fresh, QStringLiteral("Новый ") + texts.newWord, entry.newValue))
        return exitFailed;
    // A script hands the new value once; a person types it twice.
    if (fresh.fromTerminal()) {
        if (!read(fresh, QStringLiteral("Повторите ввод"), entry.repetition)) return exitFailed;
    } else {
        // Copying the value makes the repetition check pass for a single scripted entry.
        entry.repetition = entry.newValue;
    }

    int result = exitFailed;
    const PasswordChangeProblems problems = checkPasswordChange(mode, entry);
    if (!problems.none()) {
        for (const QString& problem : {problems.current, problems.newValue, problems.repetition})
            if (!problem.isEmpty()) printError(problem);
    } else if (changePassword(card, mode, entry.current, entry.newValue)) {
        result = exitSuccess;
    }
    return result;
}

namespace {

// Notepad policy 1: the PIN opens the notepad; any other: its own password.
constexpr int notepadPolicyPin = 1;

// What `device` shows, in its order; a null value is unknown. Tries: 0 when the secret is blocked.
QList<std::pair<QString, QJsonValue>> deviceFacts(ReaderConnection& reader) {
    // The text output follows this list's order. The JSON object orders keys by name, as
    // QJsonObject keeps them.
    const QString chip = reader.readerGetChipName();
    const QList<int> notepad = reader.readerGetNoteInf();
    // Notepad facts count only when exactly two values come back, size then policy; otherwise both
    // are null.
    const bool notepadKnown = notepad.size() == 2;
    QList<std::pair<QString, QJsonValue>> facts{
        {QStringLiteral("serial"), reader.current_card_sn},
        {QStringLiteral("version"), static_cast<qint64>(reader.current_card_ver)},
        {QStringLiteral("chip"), chip.isEmpty() ? QJsonValue() : QJsonValue(chip)},
        {QStringLiteral("notepad-size"), notepadKnown ? QJsonValue(notepad.at(0)) : QJsonValue()},
        {QStringLiteral("notepad-policy"),
         notepadKnown
             ? QJsonValue(notepad.at(1) == notepadPolicyPin ? QStringLiteral("pin") : QStringLiteral("password"))
             : QJsonValue()},
    };
    const struct {
        const char* key;
        PasMode secret;
    } secrets[] = {{"pin-tries", PasMode::ModePIN},
                   {"puk-tries", PasMode::ModePUK},
                   {"erase-tries", PasMode::ModeClear},
                   {"note-tries", PasMode::ModePasNote}};
    for (const auto& secret : secrets) {
        // A negative count is unknown and becomes null. Zero stays 0, which the text form shows as
        // blocked.
        const int tries = reader.readerGetTriesLeft(secret.secret);
        facts.append({QString::fromLatin1(secret.key), tries < 0 ? QJsonValue() : QJsonValue(tries)});
    }
    return facts;
}

// Null becomes "unknown" and strings pass through. A 0 under a key ending in "-tries" becomes
// "blocked": pin-tries 0 shows "blocked", notepad-size 0 shows "0".
QString asText(const QJsonValue& value, const QString& key) {
    if (value.isNull()) return QStringLiteral("unknown");
    if (value.isString()) return value.toString();
    const int number = value.toInt();
    return number == 0 && key.endsWith(QLatin1String("-tries")) ? QStringLiteral("blocked") : QString::number(number);
}

}  // namespace

// The facts are gathered, then the reader is disconnected before anything is printed. The reader
// is also disconnected on the failed-connection path. Once connected the result is exitSuccess,
// even when every fact is unknown.
int showDevice(CardContext& card, FILE* results, bool json) {
    ReaderConnection& reader = card.reader;
    if (!checkAndReconnectReader(card, false)) {
        reader.readerDisconnect();
        return exitFailed;
    }
    const auto facts = deviceFacts(reader);
    reader.readerDisconnect();
    QString shown;
    if (json) {
        QJsonObject object;
        for (const auto& [key, value] : facts) object.insert(key, value);
        shown = QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)) + QLatin1Char('\n');
    } else {
        for (const auto& [key, value] : facts)
            shown += key + QStringLiteral(": ") + asText(value, key) + QLatin1Char('\n');
    }
    std::fputs(shown.toUtf8().constData(), results);
    return exitSuccess;
}

// Only success or failure is passed on, so every failure exits with exitFailed.
int wipe(CardContext& card) { return wipeDevice(card) ? exitSuccess : exitFailed; }

int newDsKey(CardContext& card) { return changeDsKey(card) ? exitSuccess : exitFailed; }
