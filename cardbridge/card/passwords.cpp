// SPDX-License-Identifier: GPL-3.0-or-later
// Presenting, changing and unblocking the device's secrets. The card counts the tries and enforces the
// lengths; the library only refuses what it cannot encode.

#include <array>
#include <cstring>
#include <optional>

#include "card_commands.h"
#include "card_session.h"
#include "lib_result.h"
#include "status_words.h"
#include "text_args.h"

namespace {

using namespace virel::card;

// Count of TrackingFill bytes written at offset 0 of the tracking buffer before an old-version
// presentation.
constexpr size_t TrackingBufferTouch = 80;
// Written as the single byte at offset 0 of the PUK marker file once a PUK change has succeeded.
constexpr uint8_t PukChangedMarker = 0x01;
// The bit of old_version that asks for the tracking buffer refill.
constexpr uint32_t OldVersionBit = 0x1;

// Lc is one byte: a longer secret would go out truncated to its length modulo 256, which may read as the
// bare retry-counter query and be accepted. Such secrets are refused before anything is sent.
bool encodable(const char* secret) { return secret == nullptr || strnlen(secret, MaxShortLc + 1) <= MaxShortLc; }

// Stricter than encodable: null is refused too, and textLengthWithin is asked for a length from 1
// to MaxShortLc.
bool presentAndEncodable(const char* secret) { return textLengthWithin(secret, 1, MaxShortLc); }

// Old devices count presentations in the tracking buffer; it is refilled before the secret goes out.
LibResult refillTrackingBuffer(ReaderHandle* reader) {
    // The tracking buffer is selected under the master file and its first 80 bytes are rewritten;
    // any failure ends the presentation before the secret is sent.
    std::array<uint8_t, TrackingBufferTouch> fill{};
    fill.fill(TrackingFill);
    if (LibResult failed = recordError(command::selectFile(reader, FileId::Master), reader)) {
        return failed;
    }
    if (LibResult failed = recordError(command::selectFile(reader, FileId::TrackingBuffer), reader)) {
        return failed;
    }
    return recordError(command::updateBinaryOdd(reader, 0, fill), reader);
}

// A null secret passes encodable, skips the refill and goes to optionalTextBytes. Otherwise the
// refill runs only when bit 0 of oldVersion is set, and since it leaves the tracking buffer
// selected, the application is selected after it.
LibResult presentWithVersion(SecretReference reference, const char* secret, uint32_t oldVersion) {
    if (!encodable(secret)) {
        return recordError(code::BadArgument, nullptr);
    }
    ReaderHandle* reader = firstReader();
    if (secret != nullptr && (oldVersion & OldVersionBit) != 0) {
        if (LibResult failed = refillTrackingBuffer(reader)) {
            return failed;
        }
    }
    if (LibResult failed = recordError(command::selectApplication(reader), reader)) {
        return failed;
    }
    return recordError(command::verify(reader, reference, optionalTextBytes(secret)), reader);
}

// Unlike presentWithVersion, null is refused here. Only the length is checked; the card judges the
// secret.
LibResult present(SecretReference reference, const char* secret) {
    if (secret == nullptr || !encodable(secret)) {
        return recordError(code::BadArgument, nullptr);
    }
    ReaderHandle* reader = firstReader();
    if (LibResult failed = recordError(command::selectApplication(reader), reader)) {
        return failed;
    }
    return recordError(command::verify(reader, reference, textBytes(secret)), reader);
}

// The PUK is verified, the retry counter of reference is reset, and only then is the new secret
// set. With newSecret null only the counter is reset, and a failure in the last step leaves the
// counter already reset.
LibResult unblock(SecretReference reference, const char* puk, const char* newSecret) {
    if (!presentAndEncodable(puk) || !encodable(newSecret)) {
        return recordError(code::BadArgument, nullptr);
    }
    ReaderHandle* reader = firstReader();
    if (LibResult failed = recordError(command::selectApplication(reader), reader)) {
        return failed;
    }
    if (LibResult failed = recordError(command::verify(reader, SecretReference::Puk, textBytes(puk)), reader)) {
        return failed;
    }
    if (LibResult failed = recordError(command::resetRetryCounter(reader, reference), reader)) {
        return failed;
    }
    if (newSecret == nullptr) {
        return code::Ok;
    }
    return recordError(command::changeReferenceData(reader, reference, textBytes(newSecret)), reader);
}

// Both secrets must be 1 to MaxShortLc characters. The old secret is verified first, and a wrong
// one ends the call with the card's answer.
LibResult change(SecretReference reference, const char* oldSecret, const char* newSecret) {
    if (!presentAndEncodable(oldSecret) || !presentAndEncodable(newSecret)) {
        return recordError(code::BadArgument, nullptr);
    }
    ReaderHandle* reader = firstReader();
    if (LibResult failed = recordError(command::selectApplication(reader), reader)) {
        return failed;
    }
    if (LibResult failed = recordError(command::verify(reader, reference, textBytes(oldSecret)), reader)) {
        return failed;
    }
    return recordError(command::changeReferenceData(reader, reference, textBytes(newSecret)), reader);
}

// Maps the public secret numbers to card references; any other number gives nullopt, which
// GetTriesLeft answers with BadArgument.
std::optional<SecretReference> countedSecret(uint32_t secret) {
    switch (secret) {
        case VIREL_SECRET_PIN:
            return SecretReference::Pin;
        case VIREL_SECRET_PUK:
            return SecretReference::Puk;
        case VIREL_SECRET_ERASE:
            return SecretReference::ErasePassword;
        case VIREL_SECRET_NOTEPAD:
            return SecretReference::NotepadPassword;
        default:
            return std::nullopt;
    }
}

// The marker file tells GetPUKFlag that the factory PUK is gone; devices without it need nothing.
LibResult markPukChanged(ReaderHandle* reader) {
    // Runs only after the PUK change has succeeded. FileNotFound means the device keeps no marker,
    // so it counts as success; any other select failure is recorded.
    const LibResult selected = command::selectFile(reader, FileId::PukMarker);
    if (selected == reader_code::StatusWord && lastStatus(reader) == StatusWord::FileNotFound) {
        return code::Ok;
    }
    if (LibResult failed = recordError(selected, reader)) {
        return failed;
    }
    const std::array<uint8_t, 1> marker = {PukChangedMarker};
    return recordError(command::updateBinaryOdd(reader, 0, marker), reader);
}

}  // namespace

// Bit 0 of old_version makes the tracking buffer be refilled before the PIN goes out.
LibResult VerifyPIN(const char* pin, uint32_t old_version) {
    const OperationScope operation;
    return presentWithVersion(SecretReference::Pin, pin, old_version);
}

LibResult VerifyNotePas(const char* password, uint32_t old_version) {
    const OperationScope operation;
    return presentWithVersion(SecretReference::NotepadPassword, password, old_version);
}

LibResult GetTriesLeft(uint32_t secret, uint32_t* tries_out) {
    const OperationScope operation;
    if (tries_out == nullptr) {
        return recordError(code::BadArgument, nullptr);
    }
    *tries_out = VIREL_TRIES_UNKNOWN;
    // *tries_out already holds VIREL_TRIES_UNKNOWN, so every failure after the null check leaves
    // it so.
    const std::optional<SecretReference> reference = countedSecret(secret);
    if (!reference) {
        return recordError(code::BadArgument, nullptr);
    }
    ReaderHandle* reader = firstReader();
    if (LibResult failed = recordError(command::selectApplication(reader), reader)) {
        return failed;
    }
    // A verify with no data only queries the counter. The answer is examined before recordError:
    // 140 to 155 mean tries left, so 143 gives 3, and SecretBlocked gives 0; both return Ok
    // without recording anything.
    const LibResult answer = command::verify(reader, *reference, std::nullopt);
    if (answer >= code::WrongSecretBase && answer <= code::WrongSecretLast) {
        *tries_out = answer - code::WrongSecretBase;
        return code::Ok;
    }
    if (answer == code::SecretBlocked) {
        *tries_out = 0;
        return code::Ok;
    }
    return recordError(answer, reader);
}

LibResult VerifyPUK(const char* puk) {
    const OperationScope operation;
    return present(SecretReference::Puk, puk);
}

LibResult VerifyErasePas(const char* password) {
    const OperationScope operation;
    return present(SecretReference::ErasePassword, password);
}

// new_pin may be null, in which case the PIN's counter is reset and the PIN keeps its value.
LibResult UnblockPIN(const char* puk, const char* new_pin) {
    const OperationScope operation;
    return unblock(SecretReference::Pin, puk, new_pin);
}

LibResult UnblockNotePas(const char* puk, const char* new_password) {
    const OperationScope operation;
    return unblock(SecretReference::NotepadPassword, puk, new_password);
}

LibResult ChangePIN(const char* old_pin, const char* new_pin) {
    const OperationScope operation;
    return change(SecretReference::Pin, old_pin, new_pin);
}

LibResult ChangeErasePas(const char* old_password, const char* new_password) {
    const OperationScope operation;
    return change(SecretReference::ErasePassword, old_password, new_password);
}

LibResult ChangeNotePas(const char* old_password, const char* new_password) {
    const OperationScope operation;
    return change(SecretReference::NotepadPassword, old_password, new_password);
}

// The marker is written only after the change succeeded, so if writing it fails the new PUK is
// already in place while the error is returned.
LibResult ChangePUK(const char* old_puk, const char* new_puk) {
    const OperationScope operation;
    if (LibResult failed = change(SecretReference::Puk, old_puk, new_puk)) {
        return failed;
    }
    return markPukChanged(firstReader());
}
