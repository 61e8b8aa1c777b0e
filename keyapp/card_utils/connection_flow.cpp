// SPDX-License-Identifier: GPL-3.0-or-later
#include "connection_flow.h"

#include <exception>

#include "base/result_codes.h"
#include "base/texts.h"
#include "reader_connection/reader_connection.h"
#include "user_action.h"

namespace {

// This caps the connect-and-ask loop, where each turn after a failure needs the user's "ОК".
constexpr int maxConnectAttempts = 50;

const QString busyText = QStringLiteral("ВИРЕЛ занят другой программой. Закройте её и нажмите 'ОК'");

using SharedText::buttonCancel;
using SharedText::buttonOk;
using SharedText::titleError;

// An empty secret asks whether the secret is already verified on the connection. An answer of 0
// means it is, and no entry is needed.
int64_t presentEmptySecret(ReaderConnection& reader, bool isNotePin) {
    return isNotePin ? reader.readerVerifyNotePas(SecretText()) : reader.readerVerifyPin(SecretText());
}

bool isSecretCached(const ReaderConnection& reader, bool isNotePin) {
    return isNotePin ? reader.isPinNoteCached() : reader.isPinCached();
}

// The true argument has the reader present its cached value instead of the empty secret passed in.
int64_t presentCachedSecret(ReaderConnection& reader, bool isNotePin) {
    return isNotePin ? reader.readerVerifyNotePas(SecretText(), true) : reader.readerVerifyPin(SecretText(), true);
}

// Only an answer of "ОК" continues. Cancel or closing the message stops the loop.
bool askToRetry(Interaction& ui, const QString& text) {
    return ui.showMessage(titleError, text, buttonOk, buttonCancel) == Interaction::answerOk;
}

enum class LoopOutcome { Connected, Verified, NeedPrompt, Stopped, Exhausted };

QString connectFailureText(const ReaderConnection& reader, int64_t connected) {
    switch (connected) {
        case ResultCode::otherDevice:
            return QStringLiteral(
                       "Не то устройство ВИРЕЛ. \r\nПодключите устройство ВИРЕЛ, с которым работали (серийный номер "
                       "%1), и нажмите кнопку 'ОК'")
                .arg(reader.keptDevice());
        case ResultCode::severalDevices:
            return QStringLiteral(
                "Подключено несколько устройств ВИРЕЛ. \r\nОставьте подключённым одно устройство ВИРЕЛ и нажмите "
                "кнопку 'ОК'");
        case ResultCode::deviceBusy:
            return busyText;
        default:
            return QStringLiteral(
                "Не удалось соединиться с устройством Вирел. \r\nПодключите устройство ВИРЕЛ и нажмите кнопку 'ОК'");
    }
}

// alive: the connection is checked and reaches the wanted token; the first attempt uses it as it is.
LoopOutcome connectWithRetries(CardContext& context, bool askPin, bool isNotePin, bool alive) {
    ReaderConnection& reader = context.reader;
    for (int attempt = 0; attempt < maxConnectAttempts; ++attempt) {
        // Only the first attempt may skip readerConnect. After that, every attempt connects
        // afresh.
        const int64_t connected = alive ? 0 : reader.readerConnect(context.ui);
        alive = false;
        if (connected != 0) {
            // A failed connect is dropped before the user is asked, so the next attempt starts
            // from no connection.
            reader.readerDisconnect();
            // A cancelled NFC scan means the user stopped, so no retry message is shown.
            if (connected == ReaderConnection::resultNfcCancelled) return LoopOutcome::Stopped;
            if (!askToRetry(context.ui, connectFailureText(reader, connected))) return LoopOutcome::Stopped;
            continue;
        }
        if (!askPin) return LoopOutcome::Connected;
        // With nothing cached there is nothing to present, and the user has to be prompted.
        if (!isSecretCached(reader, isNotePin)) return LoopOutcome::NeedPrompt;
        const int64_t verified = presentCachedSecret(reader, isNotePin);
        if (verified == 0) return LoopOutcome::Verified;
        if (isRefusedSecret(verified)) {
            // The reader client has dropped the refused value; the prompt asks for the secret instead.
            const QString reason = reader.readerGetError();
            reader.readerDisconnect();
            context.ui.showMessage(titleError, reason, buttonOk);
            return LoopOutcome::NeedPrompt;
        }
        // Any other failure of the cached value, such as a busy device, is treated as a connection
        // problem to retry.
        reader.readerDisconnect();
        if (!askToRetry(context.ui, verified == ResultCode::deviceBusy
                                        ? busyText
                                        : QStringLiteral("Не удалось соединиться с устройством ВИРЕЛ. \r\nПодключите "
                                                         "устройство ВИРЕЛ и нажмите кнопку 'ОК'")))
            return LoopOutcome::Stopped;
    }
    // The loop reaches this point only after 50 attempts, each followed by "ОК".
    return LoopOutcome::Exhausted;
}

}  // namespace

bool checkAndReconnectReader(CardContext& context, bool askPin, bool is_note_pin) {
    ReaderConnection& reader = context.reader;
    const bool alive = reader.readerCheck() == 0;
    if (alive) {
        if (!askPin) return true;
        // A live connection that fails the empty-secret check still counts as alive.
        // connectWithRetries then skips the connect and presents the cached secret on it.
        if (presentEmptySecret(reader, is_note_pin) == 0) return true;
    }

    // A live connection only lacks the secret: connecting again would find the same token at a connect's cost.
    switch (connectWithRetries(context, askPin, is_note_pin, alive)) {
        case LoopOutcome::Connected:
        case LoopOutcome::Verified:
            return true;
        case LoopOutcome::Stopped:
            return false;
        case LoopOutcome::Exhausted:
            context.ui.showMessage(
                titleError,
                QStringLiteral("Не удалось соединиться с устройством ВИРЕЛ. \r\nПревышено максимальное "
                               "количество попыток присоединения. Попробуйте перезапустить "
                               "приложение."),
                buttonOk);
            return false;
        case LoopOutcome::NeedPrompt:
            break;
    }

    // The connection is dropped before the prompt. confirmPassword connects again for each entry.
    reader.readerDisconnect();
    // A prompt keeps the group list: it goes only when the serial number changes (tieGroupListToDevice).
    return showPinValidate(context, false, is_note_pin ? PasMode::ModePasNote : PasMode::ModePIN, false);
}

// This never connects or prompts. It only asks the current connection, first with the empty secret
// and then with the cached value when one exists.
bool verifyPin(ReaderConnection& reader, bool is_note_pin) {
    if (presentEmptySecret(reader, is_note_pin) == 0) return true;
    return isSecretCached(reader, is_note_pin) && presentCachedSecret(reader, is_note_pin) == 0;
}

bool showPinValidate(CardContext& context, bool /*isOldVer*/, PasMode pasMode, bool shouldDisconnect) {
    // Asked once; after that each refusal tells the count without another exchange.
    int knownTries = context.reader.readerGetTriesLeft(pasMode);
    // The lambda reads knownTries by reference, so the prompt sees each count confirmPassword
    // writes back.
    const auto currentTries = [&knownTries] { return knownTries; };
    return context.ui.showPasswordPrompt(pasMode, currentTries, [&](const SecretText& entry) {
        // The routine runs inside the prompt's own event handling, which an exception must not cross.
        try {
            return confirmPassword(context, entry, pasMode, shouldDisconnect, &knownTries);
        } catch (const std::exception& error) {
            context.reader.readerDisconnect();
            context.ui.showMessage(titleError, exceptionText(error), buttonOk);
            // After an exception, the entry stays in the field so the user can try again without
            // retyping it.
            return PromptVerdict::KeepEntry;
        }
    });
}

PromptVerdict confirmPassword(CardContext& context, const SecretText& entry, PasMode pasMode, bool shouldDisconnect,
                              int* knownTries) {
    ReaderConnection& reader = context.reader;
    // The connection is made without verifying any secret. With askPin false,
    // checkAndReconnectReader never reaches a prompt, so this cannot open a second one.
    if (!checkAndReconnectReader(context, false)) {
        reader.readerDisconnect();
        context.ui.showMessage(titleError, QStringLiteral("Ошибка соединения с устройством"), buttonOk);
        return PromptVerdict::ClearEntry;
    }

    int64_t verified = 0;
    switch (pasMode) {
        case PasMode::ModePIN:
            verified = reader.readerVerifyPin(entry);
            break;
        case PasMode::ModePUK:
            verified = reader.readerVerifyPUK(entry);
            break;
        case PasMode::ModeClear:
            verified = reader.readerVerifyClear(entry);
            break;
        case PasMode::ModePasNote:
            verified = reader.readerVerifyNotePas(entry);
            break;
    }
    // The connection is closed after the verify but before the tries count is read from the
    // answer.
    if (shouldDisconnect) reader.readerDisconnect();
    if (knownTries) {
        // A result that carries the tries left updates the count. A blocked secret has no count
        // and is set to 0 explicitly.
        if (const auto left = triesLeft(verified)) *knownTries = *left;
        if (verified == ResultCode::secretBlocked) *knownTries = 0;
    }

    // Close ends the prompt with success. ClearEntry empties the field after a block. KeepEntry
    // leaves a refused entry so it can be corrected.
    if (verified == 0) return PromptVerdict::Close;
    if (verified == ResultCode::secretBlocked) {
        reader.readerDisconnect();
        context.ui.showMessage(titleError, QStringLiteral("ПИН заблокирован!"), buttonOk);
        return PromptVerdict::ClearEntry;
    }
    const QString reason = reader.readerGetError();
    reader.readerDisconnect();
    context.ui.showMessage(titleError, reason, buttonOk);
    return PromptVerdict::KeepEntry;
}

// This always grants, so callers proceed straight to connecting.
bool requestBluetoothPermission(CardContext&) { return true; }
