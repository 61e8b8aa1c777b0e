#include "device_commands.h"

#include "card_utils/secret_text.h"
#include "commands.h"
#include "passwords/password_change.h"
#include "service/device_service.h"
#include "terminal_interaction.h"

int changeSecret(CardContext& card, PasChangeMode mode, SecretSource& current, SecretSource& fresh) {
    const PasChangeTexts& texts = pasChangeTexts(mode);
    PasswordChangeEntry entry;
    const auto read = [](SecretSource& source, const QString& prompt, QString& into) {
        std::optional<QString> line = source.read(prompt + QStringLiteral(": "));
        if (line) into = std::move(*line);
    };
    read(current, texts.currentWord, entry.current);
    read(fresh, QStringLiteral("Новый ") + texts.newWord, entry.newValue);
    // A script hands the new value once; a person types it twice.
    if (fresh.fromTerminal())
        read(fresh, QStringLiteral("Повторите ввод"), entry.repetition);
    else
        entry.repetition = entry.newValue;

    int result = exitFailed;
    const PasswordChangeProblems problems = checkPasswordChange(mode, entry);
    if (!problems.none()) {
        for (const QString& problem : {problems.current, problems.newValue, problems.repetition})
            if (!problem.isEmpty()) printError(problem);
    } else if (changePassword(card, mode, entry.current, entry.newValue)) {
        result = exitSuccess;
    }
    for (QString* secret : {&entry.current, &entry.newValue, &entry.repetition}) wipeSecret(*secret);
    return result;
}

int wipe(CardContext& card) { return wipeDevice(card) ? exitSuccess : exitFailed; }

int newDsKey(CardContext& card) { return changeDsKey(card) ? exitSuccess : exitFailed; }
