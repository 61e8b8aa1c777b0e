// SPDX-License-Identifier: GPL-3.0-or-later
// The notepad file on the device (create, read, write, clear, size and policy) and the maintenance
// operations that depend on the device version: wipe, policy switch and DS key regeneration.

#include <algorithm>
#include <array>

#include "admin_code.h"
#include "card_commands.h"
#include "card_session.h"
#include "lib_result.h"
#include "status_words.h"

namespace {

using namespace virel::card;

// Each read asks for at most 256 bytes, the data a single reply of the reader layer carries beside
// its two-byte status word.
constexpr size_t ReadPiece = 256;
// Writes go out in pieces of at most this size: 600 bytes at offset 0 are sent as 247 at 0, 247 at
// 247 and 106 at 494.
constexpr size_t WritePiece = 247;
constexpr size_t AddressableEnd = 0x10000;  // offsets travel as two bytes
// Devices too old for the clear command are cleared by overwriting this many bytes at offset 0
// with zeros.
constexpr size_t NotepadHeaderSize = 30;
constexpr std::array<uint8_t, 2> VersionAfterCreation = {0x00, 0x04};
// GetNoteInf takes the notepad size from bytes 4 and 5 of the FCP, so a shorter reply cannot carry
// it.
constexpr size_t MinimumFcp = 6;
// Policy bytes as the device reports them; GetNoteInf turns them into PolicyPin and PolicyPassword
// for the caller.
constexpr uint8_t PolicyByPin = 0x05;
constexpr uint8_t PolicyByPassword = 0x11;
constexpr uint32_t PolicyPin = 1;
constexpr uint32_t PolicyPassword = 2;

// The clear command exists from version 5, wipes of version 4 or lower are followed by a notepad
// clear, the policy is read only above 5, the policy switch needs 6 and DS key regeneration needs
// 18.
constexpr uint32_t FirstVersionWithClearCommand = 5;
constexpr uint32_t LastVersionClearingOnWipe = 4;
constexpr uint32_t LastVersionWithoutPolicy = 5;
constexpr uint32_t FirstVersionWithPolicySwitch = 6;
constexpr uint32_t FirstVersionWithDsRegeneration = 18;

// Selects the application, then the notepad inside it; the first failure is recorded and returned,
// and the file select is then not attempted.
LibResult selectNotepad(ReaderHandle* reader) {
    if (LibResult failed = recordError(command::selectApplication(reader), reader)) {
        return failed;
    }
    return recordError(command::selectFile(reader, FileId::Notepad), reader);
}

// Version 4 and lower get their first 30 bytes overwritten with zeros; version 5 and later get the
// clear command.
LibResult clearNotepadOn(ReaderHandle* reader, uint32_t version) {
    if (LibResult failed = selectNotepad(reader)) {
        return failed;
    }
    if (version < FirstVersionWithClearCommand) {
        const std::array<uint8_t, NotepadHeaderSize> zeros{};
        return recordError(command::updateBinaryOdd(reader, 0, zeros), reader);
    }
    return recordError(command::clearNotepad(reader), reader);
}

// A write may not run past the offsets that two bytes can carry: it would wrap to the file's start.
bool withinAddressableFile(uint32_t offset, uint32_t length) {
    // The end is exclusive: offset 0xFF00 with length 0x100 reaches exactly 0x10000 and passes,
    // while length 0x101 is refused.
    return static_cast<size_t>(offset) + length <= AddressableEnd;
}

}  // namespace

// Without the admin access code nothing is sent. The chip size chooses the file template, and each
// step stops the sequence at its first failure, so a failure after createFile leaves a notepad
// without its version bytes.
LibResult CreateNote(void) {
    const OperationScope operation;
    const std::optional<SecureBuffer> adminCode = adminAccessCode();
    if (!adminCode) {
        return recordError(code::BadArgument, nullptr);
    }
    ReaderHandle* reader = firstReader();
    bool smallChip = false;
    if (LibResult failed = recordError(identifySmallChip(reader, smallChip), reader)) {
        return failed;
    }
    if (LibResult failed = recordError(command::selectFile(reader, FileId::Master), reader)) {
        return failed;
    }
    if (LibResult failed = recordError(command::verify(reader, SecretReference::AdminCode, *adminCode), reader)) {
        return failed;
    }
    if (LibResult failed = recordError(command::selectApplication(reader), reader)) {
        return failed;
    }
    const FileTemplate notepad = smallChip ? FileTemplate::NotepadSmallChip : FileTemplate::NotepadLargeChip;
    if (LibResult failed = recordError(command::createFile(reader, notepad), reader)) {
        return failed;
    }
    if (LibResult failed = recordError(command::selectFile(reader, FileId::Version), reader)) {
        return failed;
    }
    return recordError(command::updateBinaryOdd(reader, 0, VersionAfterCreation), reader);
}

// *size is the capacity of output on entry and the number of bytes read on return. Reads go from
// offset until *size bytes are gathered, the two-byte offsets run out, the file ends or the card
// returns no data: 600 bytes from offset 0 come as 256, 256 and 88.
LibResult ReadNote(uint8_t* output, uint32_t* size, uint32_t offset) {
    const OperationScope operation;
    if (output == nullptr || size == nullptr || *size == 0 || offset >= AddressableEnd) {
        return recordError(code::BadArgument, nullptr);
    }
    ReaderHandle* reader = firstReader();
    if (LibResult failed = selectNotepad(reader)) {
        return failed;
    }
    SecureBuffer content;
    // Past the last two-byte offset is past the end of any notepad file.
    while (content.size() < *size && offset + content.size() < AddressableEnd) {
        const size_t wanted = std::min(ReadPiece, *size - content.size());
        const CardReply piece = command::readBinaryOdd(reader, static_cast<uint16_t>(offset + content.size()), wanted);
        // When the read starts at the offset where the file ends, the card answers WrongParameters
        // and the call succeeds with what was gathered. That is zero bytes when offset itself lies
        // past the end.
        if (piece.code == reader_code::StatusWord && lastStatus(reader) == StatusWord::WrongParameters) {
            break;  // the file ends here: what was read is the result
        }
        if (LibResult failed = recordError(piece.code, reader)) {
            return failed;
        }
        if (piece.data.empty()) {
            break;  // nothing more to read; asking again would not advance
        }
        content.insert(content.end(), piece.data.begin(), piece.data.end());
    }
    // Output is written only once every piece has been read, so a failing read leaves output and
    // *size untouched.
    std::copy(content.begin(), content.end(), output);
    *size = static_cast<uint32_t>(content.size());
    return code::Ok;
}

// second_device picks the reader through chosenReader. The whole range is checked before anything
// is sent; a failing piece stops the loop with the earlier pieces already written.
LibResult WriteNote(const uint8_t* data, uint32_t length, uint32_t offset, uint32_t second_device) {
    const OperationScope operation;
    if (data == nullptr || length == 0 || !withinAddressableFile(offset, length)) {
        return recordError(code::BadArgument, nullptr);
    }
    ReaderHandle* reader = chosenReader(second_device);
    if (LibResult failed = selectNotepad(reader)) {
        return failed;
    }
    for (size_t written = 0; written < length; written += WritePiece) {
        const std::span<const uint8_t> piece(data + written, std::min<size_t>(WritePiece, length - written));
        // Cannot wrap: withinAddressableFile kept offset + length within 0x10000, and each piece
        // starts before that end.
        const auto pieceOffset = static_cast<uint16_t>(offset + written);
        if (LibResult failed = recordError(command::updateBinaryOdd(reader, pieceOffset, piece), reader)) {
            return failed;
        }
    }
    return code::Ok;
}

LibResult ClearNote(uint32_t version) {
    const OperationScope operation;
    return clearNotepadOn(firstReader(), version);
}

// For version 4 or lower the notepad is also cleared after the wipe, which for those versions
// means zeroing its first 30 bytes.
LibResult CleanCard(uint32_t version) {
    const OperationScope operation;
    ReaderHandle* reader = firstReader();
    if (LibResult failed = recordError(command::selectApplication(reader), reader)) {
        return failed;
    }
    if (LibResult failed = recordError(command::wipeDevice(reader), reader)) {
        return failed;
    }
    return version <= LastVersionClearingOnWipe ? clearNotepadOn(reader, version) : code::Ok;
}

// size is required and policy is optional. The version passed in decides whether a policy is read;
// for the second device readDeviceVersion runs first, and a failure there ends the call.
LibResult GetNoteInf(uint32_t* size, uint32_t* policy, uint32_t version, uint32_t second_device) {
    const OperationScope operation;
    if (size == nullptr) {
        return recordError(code::BadArgument, nullptr);
    }
    ReaderHandle* reader = chosenReader(second_device);
    if (LibResult failed = recordError(command::selectApplication(reader), reader)) {
        return failed;
    }
    if (second_device != 0) {
        if (LibResult failed = recordError(readDeviceVersion(reader, version), reader)) {
            return failed;
        }
    }
    const CardReply fcp = command::selectFileWithFcp(reader, FileId::Notepad);
    if (LibResult failed = recordError(fcp.code, reader)) {
        return failed;
    }
    // This result is returned without being recorded, as is the one for an unknown policy byte
    // below.
    if (fcp.data.size() < MinimumFcp) {
        return code::NoDeviceOrWrongSize;
    }
    uint32_t notepadPolicy = PolicyPin;
    // Versions up to 5 have no policy to read and are reported as PolicyPin.
    if (version > LastVersionWithoutPolicy) {
        const CardReply answer = command::readNotepadPolicy(reader);
        if (LibResult failed = recordError(answer.code, reader)) {
            return failed;
        }
        if (answer.data.size() != 1 || (answer.data[0] != PolicyByPin && answer.data[0] != PolicyByPassword)) {
            return code::NoDeviceOrWrongSize;
        }
        notepadPolicy = answer.data[0] == PolicyByPin ? PolicyPin : PolicyPassword;
    }
    *size = static_cast<uint32_t>(fcp.data[4] << 8 | fcp.data[5]);
    // *size was taken high byte first from FCP bytes 4 and 5: bytes 0x1F 0x40 give 8000.
    if (policy != nullptr) {
        *policy = notepadPolicy;
    }
    return code::Ok;
}

LibResult ChangeNotePolicy(uint32_t version) {
    const OperationScope operation;
    // Below version 6 the answer is UnsupportedVersion, returned unrecorded before any reader is
    // used.
    if (version < FirstVersionWithPolicySwitch) {
        return code::UnsupportedVersion;
    }
    ReaderHandle* reader = firstReader();
    if (LibResult failed = recordError(command::selectApplication(reader), reader)) {
        return failed;
    }
    return recordError(command::switchNotepadPolicy(reader), reader);
}

LibResult GenDSKey(uint32_t version) {
    const OperationScope operation;
    // Below version 18 nothing is sent, and UnsupportedVersion is recorded with no reader.
    if (version < FirstVersionWithDsRegeneration) {
        return recordError(code::UnsupportedVersion, nullptr);
    }
    ReaderHandle* reader = firstReader();
    if (LibResult failed = recordError(command::selectApplication(reader), reader)) {
        return failed;
    }
    return recordError(command::regenerateDsKey(reader), reader);
}
