#include "device_commands.h"

#include "card_utils/connection_flow.h"
#include "commands.h"
#include "passwords/password_change.h"
#include "reader_connection/reader_connection.h"
#include "service/device_service.h"
#include "terminal_interaction.h"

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

QString triesText(int tries) {
    if (tries < 0) return QStringLiteral("unknown");
    return tries == 0 ? QStringLiteral("blocked") : QString::number(tries);
}

}  // namespace

int showDevice(CardContext& card, FILE* results) {
    ReaderConnection& reader = card.reader;
    if (!checkAndReconnectReader(card, false)) {
        reader.readerDisconnect();
        return exitFailed;
    }
    const QString chip = reader.readerGetChipId();
    const QList<int> notepad = reader.readerGetNoteInf();
    QStringList lines{
        QStringLiteral("serial: ") + reader.current_card_sn,
        QStringLiteral("version: %1").arg(reader.current_card_ver),
        QStringLiteral("chip: ") + (chip.isEmpty() ? QStringLiteral("unknown") : chip),
        QStringLiteral("notepad-size: ") +
            (notepad.size() == 2 ? QString::number(notepad.at(0)) : QStringLiteral("unknown")),
        QStringLiteral("notepad-policy: ") +
            (notepad.size() == 2
                 ? (notepad.at(1) == notepadPolicyPin ? QStringLiteral("pin") : QStringLiteral("password"))
                 : QStringLiteral("unknown")),
    };
    const struct {
        const char* key;
        PasMode secret;
    } secrets[] = {{"pin-tries", PasMode::ModePIN},
                   {"puk-tries", PasMode::ModePUK},
                   {"erase-tries", PasMode::ModeClear},
                   {"note-tries", PasMode::ModePasNote}};
    for (const auto& secret : secrets)
        lines << QString::fromLatin1(secret.key) + QStringLiteral(": ") +
                     triesText(reader.readerGetTriesLeft(secret.secret));
    reader.readerDisconnect();
    std::fputs((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8().constData(), results);
    return exitSuccess;
}

int wipe(CardContext& card) { return wipeDevice(card) ? exitSuccess : exitFailed; }

int newDsKey(CardContext& card) { return changeDsKey(card) ? exitSuccess : exitFailed; }
