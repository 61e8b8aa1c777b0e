// SPDX-License-Identifier: GPL-3.0-or-later
#include "password_change.h"

#include <array>

#include "base/interaction.h"
#include "base/texts.h"
#include "card_utils/connection_flow.h"
#include "reader_connection/reader_connection.h"

namespace {

// The device refuses shorter secrets; the form says so first, in the device library's words, so that the current
// value is not spent on a change that cannot succeed.
constexpr int minimumSecretLength = 4;
const QString tooShortText = QStringLiteral("Ошибка: Пароль неправильной длины. Минимальная длина пароля 4 символа.");

using SharedText::pin;
using SharedText::puk;
// The mode titles also serve as the words for the current and new secret in their rows.
const QString erasePassword = pasModeTitle(PasMode::ModeClear);
const QString notePassword = pasModeTitle(PasMode::ModePasNote);

// pasChangeTexts looks rows up by the mode's numeric value, so their order must follow
// PasChangeMode. The unblocking rows name PUK as the current secret and the reset secret as the
// new one.
const std::array<PasChangeTexts, 6> modeTexts{{
    {SharedText::changePin, pin, pin, QStringLiteral("Новый ПИН успешно установлен!")},
    {SharedText::unblockPin, puk, pin, QStringLiteral("ПИН разблокирован и новое значение успешно установлено!")},
    {SharedText::changePuk, puk, puk, QStringLiteral("Новый PUK успешно установлен!")},
    {erasePassword, erasePassword, erasePassword, QStringLiteral("Пароль очистки успешно установлен!")},
    {SharedText::changeNotePassword, notePassword, notePassword, QStringLiteral("Пароль Блокнота успешно установлен!")},
    {SharedText::unblockNotePassword, puk, notePassword,
     QStringLiteral("Пароль Блокнота разблокирован и новое значение успешно установлено!")},
}};

// Returns the device call's result, where 0 means success. A value outside the six modes gets the
// channel failure result.
int64_t callDevice(ReaderConnection& reader, PasChangeMode mode, const SecretText& current,
                   const SecretText& newValue) {
    switch (mode) {
        case PasChangeMode::changePIN:
            return reader.readerChangePin(current, newValue);
        case PasChangeMode::unblockPIN:
            return reader.readerUnblockPin(current, newValue);
        case PasChangeMode::changePUK:
            return reader.readerChangePuk(current, newValue);
        case PasChangeMode::changeClear:
            return reader.readerChangeClearPas(current, newValue);
        case PasChangeMode::changePasNote:
            return reader.readerChangeNotePas(current, newValue);
        case PasChangeMode::unblockPasNote:
            return reader.readerUnblockNotePas(current, newValue);
    }
    return ReaderConnection::resultChannelFailure;
}

}  // namespace

// at() throws std::out_of_range for a mode value past the six rows.
const PasChangeTexts& pasChangeTexts(PasChangeMode mode) { return modeTexts.at(static_cast<size_t>(mode)); }

// Each field gets its own message, and an empty message means that field is fine. The length is
// checked only for a new value that is not empty. The repetition is compared only when it is not
// empty, so "123" twice flags just the new value as too short.
PasswordChangeProblems checkPasswordChange(PasChangeMode mode, const PasswordChangeEntry& entry) {
    const PasChangeTexts& texts = pasChangeTexts(mode);
    PasswordChangeProblems problems;
    if (entry.current.isEmpty()) problems.current = SharedText::mustEnterPrefix + texts.currentWord;
    if (entry.newValue.isEmpty())
        problems.newValue = QStringLiteral("Необходимо ввести новый ") + texts.newWord;
    else if (entry.newValue.length() < minimumSecretLength)
        problems.newValue = tooShortText;
    if (entry.repetition.isEmpty())
        problems.repetition = QStringLiteral("Необходимо повторно ввести новый ") + texts.newWord;
    else if (entry.repetition != entry.newValue)
        problems.repetition =
            QStringLiteral("Введённые значения нового ") + texts.newWord + QStringLiteral("не совпадают");
    return problems;
}

// Tells which secret the current field holds: the PIN, clearing and notepad changes use their own
// secret, and the rest use the PUK.
PasMode currentSecret(PasChangeMode mode) {
    switch (mode) {
        case PasChangeMode::changePIN:
            return PasMode::ModePIN;
        case PasChangeMode::changeClear:
            return PasMode::ModeClear;
        case PasChangeMode::changePasNote:
            return PasMode::ModePasNote;
        case PasChangeMode::unblockPIN:
        case PasChangeMode::changePUK:
        case PasChangeMode::unblockPasNote:
            break;
    }
    return PasMode::ModePUK;
}

bool changePassword(CardContext& context, PasChangeMode mode, const SecretText& current, const SecretText& newValue) {
    ReaderConnection& reader = context.reader;
    // The reader is disconnected on every path, also when reconnecting fails.
    if (!checkAndReconnectReader(context, false)) {
        reader.readerDisconnect();
        return false;
    }
    const int64_t result = callDevice(reader, mode, current, newValue);
    // The reader is disconnected before any message is shown, and the reader's error text is read
    // after that.
    reader.readerDisconnect();
    if (result != 0) {
        context.ui.showMessage(SharedText::titleError, reader.readerGetError(), SharedText::buttonOk);
        return false;
    }
    context.ui.showMessage(SharedText::titleMessage, pasChangeTexts(mode).successMessage, SharedText::buttonOk);
    return true;
}
