// SPDX-License-Identifier: GPL-3.0-or-later
#include "notepad_flows.h"

#include <exception>
#include <optional>
#include <variant>

#include "base/interaction.h"
#include "base/plural.h"
#include "base/secret_text.h"
#include "base/texts.h"
#include "card_utils/connection_flow.h"
#include "card_utils/user_action.h"
#include "reader_connection/reader_connection.h"

namespace {

using SharedText::buttonCancel;
using SharedText::buttonOk;
using SharedText::titleError;
using SharedText::titleMessage;
using SharedText::titleWarning;

constexpr int64_t lastVersionWithoutNotepadFile = 3;
// The code a failed step of the opening reports when the device's own code is not what the user needs.
constexpr int64_t openingStepFailed = 1;

const QString noNoteInfoText = QStringLiteral("Ошибка чтения информации о Блокноте!");

// Why the opening stopped: a text of its own, or the reader client's error followed by a detail (a code's digits
// or an exception's text).
struct OpeningFailure {
    QString text;
    bool ownText = false;
};

OpeningFailure failedWithCode(int64_t code) { return {QString::number(code)}; }

// The library's own words when the token went away in the middle of the work: the notepad's words would blame the
// notepad for it.
std::optional<QString> lostTokenText(ReaderConnection& reader) {
    if (reader.readerCheck() == 0) return std::nullopt;
    return reader.readerGetError();
}

void reportOpeningFailure(CardContext& context, const OpeningFailure& failure) {
    ReaderConnection& reader = context.reader;
    const std::optional<QString> lost = lostTokenText(reader);
    reader.readerDisconnect();
    if (lost) {
        context.ui.showMessage(titleError, *lost, buttonOk);
        return;
    }
    const QString detail =
        failure.ownText ? failure.text : reader.readerGetError() + QStringLiteral(" ") + failure.text;
    context.ui.showMessage(titleError, QStringLiteral("Ошибка обработки блокнота! ") + detail, buttonOk);
}

// The opening after the connection: nothing when the user stopped, else the notepad or why it failed.
std::optional<std::variant<std::unique_ptr<Notepad>, OpeningFailure>> openConnected(CardContext& context) {
    ReaderConnection& reader = context.reader;
    if (reader.current_card_ver <= lastVersionWithoutNotepadFile && reader.readerCreateNote() != 0)
        return failedWithCode(openingStepFailed);
    const QList<int> noteInfo = reader.readerGetNoteInf();
    if (noteInfo.isEmpty()) return OpeningFailure{noNoteInfoText, true};

    const bool notePassword = noteInfo.size() > 1 && noteInfo.at(1) != policyPinCode;
    if (!verifyPin(reader, notePassword)) {
        reader.readerDisconnect();
        if (!checkAndReconnectReader(context, true, notePassword)) return std::nullopt;
    }

    auto notepad = std::make_unique<Notepad>();
    int64_t read = notepad->ReadNote(reader, noteInfo);
    if (read == NotepadResult::damaged) {
        const QString question = QStringLiteral(
            "Данные блокнота повреждены! Работа с блокнотом возможна после его очистки!\r\nУдалить все данные "
            "блокнота?");
        if (context.ui.showMessage(titleError, question, buttonOk, buttonCancel) != Interaction::answerOk)
            return std::nullopt;
        if (reader.readerClearNote() != 0) return failedWithCode(openingStepFailed);
        notepad = std::make_unique<Notepad>();
        read = notepad->ReadNote(reader, noteInfo);
    }
    if (read != NotepadResult::ok) return failedWithCode(read);
    return notepad;
}

QString saveFailureText(ReaderConnection& reader, const Notepad& notepad, int64_t result) {
    if (result == NotepadResult::tooLarge) return storedCopyOverflow(notepad).value_or(reader.readerGetError());
    if (const std::optional<QString> lost = lostTokenText(reader)) return *lost;
    if (result == NotepadResult::noInformation) return noNoteInfoText;
    return reader.readerGetError();
}

// Keeps the reader client to one token for as long as it lives, then to whichever it kept to before.
class KeptToDevice {
public:
    KeptToDevice(ReaderConnection& reader, const QString& serialNumber)
        : m_reader(reader), m_previous(reader.keptDevice()) {
        reader.keepToDevice(serialNumber);
    }
    ~KeptToDevice() { m_reader.keepToDevice(m_previous); }
    KeptToDevice(const KeptToDevice&) = delete;
    KeptToDevice& operator=(const KeptToDevice&) = delete;

private:
    ReaderConnection& m_reader;
    QString m_previous;
};

// Connects with the secret the notepad's policy asks for, to the device the notepad came from, whatever token was
// used meanwhile: the connection takes no other.
bool connectToNotepadDevice(CardContext& context, const Notepad& notepad) {
    const KeptToDevice kept(context.reader, notepad.cardSerial);
    const bool notePassword = notepad.policy == NotepadPolicyMode::ModePolicyNote;
    if (checkAndReconnectReader(context, true, notePassword)) return true;
    context.reader.readerDisconnect();
    return false;
}

}  // namespace

std::unique_ptr<Notepad> NotepadOpen(CardContext& context) {
    ReaderConnection& reader = context.reader;
    if (!checkAndReconnectReader(context, false)) {
        reader.readerDisconnect();
        return nullptr;
    }
    try {
        auto opened = openConnected(context);
        if (!opened) {
            reader.readerDisconnect();
            return nullptr;
        }
        if (auto* failure = std::get_if<OpeningFailure>(&*opened)) {
            reportOpeningFailure(context, *failure);
            return nullptr;
        }
        reader.readerDisconnect();
        return std::move(std::get<std::unique_ptr<Notepad>>(*opened));
    } catch (const std::exception& error) {
        reportOpeningFailure(context, {QString::fromUtf8(error.what())});
        return nullptr;
    }
}

bool SaveNotepad(CardContext& context, Notepad& notepad) {
    ReaderConnection& reader = context.reader;
    if (!connectToNotepadDevice(context, notepad)) return false;
    int64_t result = NotepadResult::ok;
    QString failure;
    try {
        result = notepad.WriteNote(reader);
        if (result != NotepadResult::ok) failure = saveFailureText(reader, notepad, result);
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    reader.readerDisconnect();
    if (!failure.isNull()) {
        context.ui.showMessage(titleError, failure, buttonOk);
        return false;
    }
    notepad.modified = false;
    context.ui.showMessage(titleMessage, QStringLiteral("Блокнот сохранён на носителе"), buttonOk);
    return true;
}

std::optional<QString> storedCopyOverflow(const Notepad& notepad) {
    if (notepad.slotSize <= 0) return std::nullopt;
    QByteArray copy = notepad.storedCopy();
    const int size = copy.size();
    wipe(copy);
    if (size <= notepad.slotSize) return std::nullopt;
    return QStringLiteral(
               "Блокнот слишком велик для сохранения на носитель: в сжатом виде %1 байт, на носителе для него %2 байт")
        .arg(size)
        .arg(notepad.slotSize);
}

bool mayLeaveNotepad(CardContext& context, Notepad& notepad) {
    if (!notepad.modified || notepad.isEmpty()) return true;
    const QString answer =
        context.ui.askBeforeLeaving(titleWarning, QStringLiteral("Сохранить на носитель внесённые изменения?"),
                                    SharedText::buttonYes, QStringLiteral("Нет"));
    if (answer == Interaction::answerDismissed) return false;
    return answer != Interaction::answerOk || SaveNotepad(context, notepad);
}

bool callClearNote(CardContext& context, Notepad& notepad) {
    ReaderConnection& reader = context.reader;
    if (!confirmedAction(context.ui, QStringLiteral("Внимание! Все данные блокнота будут удалены!"))) return false;
    if (!showPinValidate(context, false, PasMode::ModeClear, false)) return false;
    if (reader.readerClearNote() != 0) {
        const QString reason = reader.readerGetError();
        reader.readerDisconnect();
        context.ui.showMessage(titleError, reason, buttonOk);
        return false;
    }
    // The device's notepad is now empty with its header zeroed: the new notepad is what a first opening makes of
    // it. Reading that header back would need the PIN too, which the erase password alone does not give.
    Notepad cleared;
    const int64_t prepared = cleared.InitNote(reader.readerGetNoteInf());
    cleared.cardVer = reader.current_card_ver;
    cleared.cardSerial = reader.current_card_sn;
    notepad = std::move(cleared);
    if (prepared != NotepadResult::ok) {
        reportOpeningFailure(context, failedWithCode(prepared));
        return true;
    }
    reader.readerDisconnect();
    context.ui.showMessage(titleMessage, QStringLiteral("Все данные из Блокнота удалены"), buttonOk);
    return true;
}

bool ChangeNotepadPolicyButPress(CardContext& context, Notepad& notepad) {
    ReaderConnection& reader = context.reader;
    if (!confirmedAction(context.ui, QStringLiteral("Внимание! Будет изменена политика доступа к Блокноту!")))
        return false;
    if (!showPinValidate(context, false, PasMode::ModePUK, false)) return false;
    if (reader.readerChangeNotePolicy() != 0) {
        context.ui.showMessage(titleError, reader.readerGetError(), buttonOk);
        return false;
    }
    const bool passwordOn = notepad.policy == NotepadPolicyMode::ModePolicyPIN;
    notepad.policy = passwordOn ? NotepadPolicyMode::ModePolicyNote : NotepadPolicyMode::ModePolicyPIN;
    context.ui.showMessage(titleMessage,
                           QStringLiteral("Доступ к Блокноту по дополнительному паролю ") +
                               (passwordOn ? QStringLiteral("включён") : QStringLiteral("выключен")),
                           buttonOk);
    return true;
}
