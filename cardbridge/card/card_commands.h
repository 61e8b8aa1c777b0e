// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The device command set: one builder per command. Each builds the exact bytes, exchanges them through
// Transmit on the reader given and classifies the outcome into a result code (0, 5 for a status word the
// error recorder resolves later, or a library code). Operations are sequences of these calls; nothing
// outside this module spells an APDU. Builders refuse missing or oversized data with 3 without sending.

#include <cstdint>
#include <optional>
#include <span>

#include "command_apdu.h"
#include "secure_buffer.h"
#include "virel_card.h"

namespace virel::card {

enum class FileId : uint16_t {
    Master = 0x3F00,
    Version = 0xF140,
    PukMarker = 0xF141,
    TrackingBuffer = 0xF190,
    Notepad = 0xF210,
};

// P2 of VERIFY, CHANGE REFERENCE DATA and RESET RETRY COUNTER.
enum class SecretReference : uint8_t {
    KeyChangePassword = 0x03,
    Pin = 0x05,
    Puk = 0x07,
    ErasePassword = 0x09,
    NotepadPassword = 0x11,
    AdminCode = 0x73,
    TtKey = 0x0D,
    KeyValue1D = 0x1D,
    GrKey = 0x0F,
    KeyValue15 = 0x15,
};

// Key reference of MANAGE SECURITY ENVIRONMENT set, one per encryption mode.
enum class ModeKey : uint8_t { Ds = 0x0B, Tt = 0x0D, Gr = 0x0F };

enum class FileTemplate { TrackingBuffer, NotepadSmallChip, NotepadLargeChip };

// Whether a PERFORM SECURITY OPERATION piece ends its chain (CLA 00) or more pieces follow (CLA 10).
enum class ChainPosition { Continues, Ends };

constexpr size_t PsoPieceSize = 232;
constexpr size_t UpdatePieceMax = 248;
constexpr size_t SerialNumberSize = 7;
constexpr size_t SessionHeaderSize = 36;
constexpr uint8_t HostCipherSessionBit = 0x10;  // INIT ENCRYPT/DECRYPT P2: session key for the host
constexpr uint8_t TrackingFill = 0x01;          // what the tracking buffer is written with

struct CardReply {
    LibResult code = 0;
    uint32_t readerResult = 0;  // Transmit's own code, before classification
    SecureBuffer data;
};

namespace command {

LibResult selectApplication(ReaderHandle* reader);
LibResult selectFile(ReaderHandle* reader, FileId file);
CardReply selectFileWithFcp(ReaderHandle* reader, FileId file);
CardReply readBinary(ReaderHandle* reader);  // the version file's two bytes
// Data object 53 is unwrapped; at most `capacity` bytes are returned.
CardReply readBinaryOdd(ReaderHandle* reader, uint16_t offset, size_t capacity);
LibResult updateBinaryOdd(ReaderHandle* reader, uint16_t offset, std::span<const uint8_t> data);
LibResult createFile(ReaderHandle* reader, FileTemplate file);
// No secret (nullopt) asks only for the retry counter; 63Cx gives 140 + x, 6983 108, 6700 115.
LibResult verify(ReaderHandle* reader, SecretReference reference, std::optional<std::span<const uint8_t>> secret);
LibResult changeReferenceData(ReaderHandle* reader, SecretReference reference, std::span<const uint8_t> value);
LibResult resetRetryCounter(ReaderHandle* reader, SecretReference reference);
CardReply getChallenge(ReaderHandle* reader, uint8_t length);  // code is the reader result unchanged
LibResult restoreSecurityEnvironment(ReaderHandle* reader);
LibResult setSecurityEnvironment(ReaderHandle* reader, ModeKey key);
// One piece of 1-232 bytes; the reply holds the cipher text with the padding-indicator byte dropped.
CardReply encipherPiece(ReaderHandle* reader, std::span<const uint8_t> plain, ChainPosition position);
// One piece of 1-232 bytes; the reply holds the plain text.
CardReply decipherPiece(ReaderHandle* reader, std::span<const uint8_t> cipher, ChainPosition position);
CardReply getSerialNumber(ReaderHandle* reader);        // the 7 serial bytes; fewer from the card give 1
CardReply getChipIdentification(ReaderHandle* reader);  // code is the reader result unchanged
// P2 is the mode, with HostCipherSessionBit for a host-cipher session. A reply over `capacity` gives 8.
CardReply initEncrypt(ReaderHandle* reader, uint8_t p2, std::span<const uint8_t> passPhrase, size_t capacity);
CardReply initDecrypt(ReaderHandle* reader, uint8_t p2, std::span<const uint8_t> passPhrase,
                      std::span<const uint8_t> sessionHeader, size_t capacity);
LibResult createGroup(ReaderHandle* reader, std::span<const uint8_t> name, std::span<const uint8_t> passPhrase);
LibResult deleteGroup(ReaderHandle* reader, std::span<const uint8_t> name);
LibResult renameGroup(ReaderHandle* reader, std::span<const uint8_t> oldName, std::span<const uint8_t> newName);
LibResult selectGroup(ReaderHandle* reader, std::span<const uint8_t> name);
LibResult changeGroupPassPhrase(ReaderHandle* reader, std::span<const uint8_t> name,
                                std::span<const uint8_t> passPhrase);
CardReply listGroups(ReaderHandle* reader, uint32_t deviceVersion);  // next portion; empty at the end
CardReply createGroupRequest(ReaderHandle* reader, std::span<const uint8_t> passPhrase);
CardReply createGroupInvitation(ReaderHandle* reader, std::span<const uint8_t> request);
CardReply acceptGroupInvitation(ReaderHandle* reader, std::span<const uint8_t> invitation,
                                std::span<const uint8_t> name, std::span<const uint8_t> passPhrase);
LibResult regenerateDsKey(ReaderHandle* reader);
LibResult wipeDevice(ReaderHandle* reader);
LibResult clearNotepad(ReaderHandle* reader);
CardReply readNotepadPolicy(ReaderHandle* reader);
LibResult switchNotepadPolicy(ReaderHandle* reader);
CardReply readDuplicateData(ReaderHandle* reader);  // next portion; empty at the end
// An empty portion sends the closing command of the import.
LibResult writeDuplicateData(ReaderHandle* reader, std::span<const uint8_t> portion);

}  // namespace command

// The version file read: SELECT F1 40 (absent: version 0), then READ BINARY of exactly two bytes.
LibResult readDeviceVersion(ReaderHandle* reader, uint32_t& version);

// GET CHIP IDENTIFICATION and the test for the small-memory chip; a failed exchange is its reader result.
LibResult identifySmallChip(ReaderHandle* reader, bool& smallChip);

// Runs data through PERFORM SECURITY OPERATION in 232-byte pieces; only the final piece may end the chain.
CardReply encipherChain(ReaderHandle* reader, std::span<const uint8_t> plain, ChainPosition end);
CardReply decipherChain(ReaderHandle* reader, std::span<const uint8_t> cipher, ChainPosition end);

}  // namespace virel::card
