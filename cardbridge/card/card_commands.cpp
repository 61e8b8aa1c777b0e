// SPDX-License-Identifier: GPL-3.0-or-later
#include "card_commands.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <initializer_list>

#include "lib_result.h"
#include "reader.h"
#include "status_words.h"

namespace virel::card {

namespace {

// The chained class bytes are their base values with bit 0x10 set. performPiece uses ClaIso only
// for the piece that ends a chain and ClaIsoChained for every earlier one; listGroups,
// readDuplicateData and non-empty writeDuplicateData portions always go out with
// ClaProprietaryChained.
constexpr uint8_t ClaIso = 0x00;
constexpr uint8_t ClaIsoChained = 0x10;
constexpr uint8_t ClaProprietary = 0x80;
constexpr uint8_t ClaProprietaryChained = 0x90;

// The odd-instruction READ and UPDATE BINARY wrap their fields as tag, length, value: the offset
// as 54 02 hi lo, the data as 53 len data. From ShortLengthLimit (128) bytes on, LongLengthMarker
// goes before the length byte.
constexpr uint8_t TagOffset = 0x54;
constexpr uint8_t TagData = 0x53;
constexpr uint8_t LongLengthMarker = 0x81;
constexpr uint8_t ShortLengthLimit = 0x80;
// Sent as the first data byte of every decipher piece, where Lc counts it; encipherPiece instead
// drops the first byte of the card's reply.
constexpr uint8_t PaddingIndicator = 0x02;

constexpr std::array<uint8_t, 10> ApplicationId = {'V', 'I', 'R', 'E', 'L', '_', 'P', 'S', 'C', 'H'};
constexpr std::array<uint8_t, 9> SmallChipPrefix = {0x80, 0x07, 'S', 'T', '2', '3', 'L', '8', '0'};
constexpr size_t ChipIdentificationMinimum = 10;
constexpr size_t VersionFileSize = 2;
// The largest invitation that, with two name fields after it, still fits one short Lc;
// acceptGroupInvitation refuses anything larger before sending.
constexpr size_t MaxInvitationSize = MaxShortLc - 2 * NameFieldSize;

using FileControlParameters = std::array<uint8_t, 21>;
// Each table is sent unchanged as the whole data field of CREATE FILE, chosen in createFile by
// FileTemplate. The two notepad tables differ only in their fifth and sixth bytes.
constexpr FileControlParameters TrackingBufferFcp = {0x62, 0x13, 0x80, 0x02, 0x01, 0x00, 0x82, 0x01, 0x01, 0x83, 0x02,
                                                     0xF1, 0x90, 0x86, 0x06, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00};
constexpr FileControlParameters NotepadSmallChipFcp = {0x62, 0x13, 0x80, 0x02, 0x30, 0xA0, 0x82, 0x01, 0x01, 0x83, 0x02,
                                                       0xF2, 0x10, 0x86, 0x06, 0x00, 0xFF, 0xFF, 0x05, 0x05, 0x05};
constexpr FileControlParameters NotepadLargeChipFcp = {0x62, 0x13, 0x80, 0x02, 0xFF, 0x00, 0x82, 0x01, 0x01, 0x83, 0x02,
                                                       0xF2, 0x10, 0x86, 0x06, 0x00, 0xFF, 0xFF, 0x05, 0x05, 0x05};

// A status word with a meaning of its own for the command gives that result; then 0 stays 0, a status word
// stays 5 (the error recorder resolves it), a device another program holds stays busy and every other reader
// failure is a communication error.
LibResult classify(uint32_t readerResult, const ReaderHandle* reader,
                   std::optional<CardCommand> command = std::nullopt) {
    // Only commands that pass a CardCommand get a status word mapped to a result of its own. A
    // status word statusResult does not list, or any status word from a call without a command,
    // stays reader_code::StatusWord for the error recorder.
    if (readerResult == reader_code::StatusWord) {
        if (command) {
            if (const std::optional<LibResult> listed = statusResult(*command, GetSW(reader))) {
                return *listed;
            }
        }
        return reader_code::StatusWord;
    }
    // A busy device passes through unchanged so callers can tell it apart from a broken link.
    if (readerResult == code::DeviceBusy) {
        return code::DeviceBusy;
    }
    // Every other non-zero reader result, including BadArgument, collapses into
    // code::Communication.
    return readerResult == reader_code::Ok ? code::Ok : code::Communication;
}

// As classify, but a reply larger than the capacity asked for is 8 (Transmit reports it as 3 on a reader).
LibResult classifyWithCapacity(uint32_t readerResult, const ReaderHandle* reader,
                               std::optional<CardCommand> command = std::nullopt) {
    // With a real reader, a BadArgument from Transmit can only mean the reply overran the capacity
    // passed in, so it becomes BufferTooSmall. A null reader falls through to classify and ends as
    // Communication.
    if (readerResult == reader_code::BadArgument && reader != nullptr) {
        return reader_code::BufferTooSmall;
    }
    return classify(readerResult, reader, command);
}

// Reply data is kept only on success, so a failed reply never carries partial bytes; the raw
// reader result is always kept for diagnosis. Taking `sent` by rvalue reference moves nothing
// before the body runs, so callers may read sent.readerResult in the other argument whatever the
// evaluation order.
CardReply replyOf(Exchange&& sent, LibResult code) {
    CardReply reply;
    reply.code = code;
    reply.readerResult = sent.readerResult;
    if (code == code::Ok) {
        reply.data = std::move(sent.data);
    }
    return reply;
}

// Both code and readerResult are BadArgument and data is empty, which marks a reply for a command
// that was never sent.
CardReply refused() {
    CardReply reply;
    reply.code = reply.readerResult = reader_code::BadArgument;
    return reply;
}

// Most significant byte first, for example 0xF140 gives {0xF1, 0x40}.
std::array<uint8_t, 2> bigEndian16(uint16_t value) {
    return {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
}

// Truncates to the low byte; every caller checks or fixes the length beforehand so that no Lc
// wraps.
uint8_t lengthByte(size_t length) { return static_cast<uint8_t>(length); }

// No CardCommand is passed, so any status word stays 5.
LibResult sendSimple(ReaderHandle* reader, std::initializer_list<uint8_t> bytes) {
    const CommandApdu apdu(bytes);
    return classify(exchange(reader, apdu).readerResult, reader);
}

// An empty name or pass phrase is refused as well as one longer than the field.
bool fitsNameField(std::span<const uint8_t> text) { return !text.empty() && text.size() <= NameFieldSize; }

// Lc counts the indicator byte when there is one, so a full 232-byte cipher piece is sent with Lc
// 233. The reply keeps the card's data only when the exchange succeeded.
CardReply performPiece(ReaderHandle* reader, uint8_t p1, uint8_t p2, std::span<const uint8_t> data,
                       ChainPosition position, bool withIndicator) {
    if (data.empty() || data.size() > PsoPieceSize) {
        return refused();
    }
    const uint8_t cla = position == ChainPosition::Ends ? ClaIso : ClaIsoChained;
    CommandApdu apdu{cla, 0x2A, p1, p2, lengthByte(data.size() + (withIndicator ? 1 : 0))};
    if (withIndicator) {
        apdu.append(PaddingIndicator);
    }
    apdu.append(data);
    Exchange sent = exchange(reader, apdu);
    return replyOf(std::move(sent), classify(sent.readerResult, reader));
}

// Splits data into PsoPieceSize pieces; 500 bytes go as 232, 232 and 36, and only the 36-byte
// piece carries `end`. Passing Continues as `end` leaves the whole chain open for a later call.
// Empty data sends nothing and returns code 0 with no data. On the first failure, that piece's
// reply is returned with its data cleared, and output gathered from earlier pieces is dropped.
CardReply runChain(ReaderHandle* reader, std::span<const uint8_t> data, ChainPosition end, bool encipher) {
    CardReply result;
    for (size_t offset = 0; offset < data.size(); offset += PsoPieceSize) {
        const std::span<const uint8_t> piece = data.subspan(offset, std::min(PsoPieceSize, data.size() - offset));
        const bool finalPiece = offset + piece.size() == data.size();
        const ChainPosition position = finalPiece ? end : ChainPosition::Continues;
        CardReply answer = encipher ? command::encipherPiece(reader, piece, position)
                                    : command::decipherPiece(reader, piece, position);
        if (answer.code != code::Ok) {
            answer.data.clear();
            return answer;
        }
        result.data.insert(result.data.end(), answer.data.begin(), answer.data.end());
    }
    return result;
}

}  // namespace

namespace command {

// Selects the application by its name (P1 04); P2 0C asks the card for no reply data.
LibResult selectApplication(ReaderHandle* reader) {
    CommandApdu apdu{ClaIso, 0xA4, 0x04, 0x0C, lengthByte(ApplicationId.size())};
    apdu.append(ApplicationId);
    return classify(exchange(reader, apdu).readerResult, reader);
}

// Selects a file by its two-byte identifier and asks for no reply data; selectFileWithFcp sends P2
// 00 and keeps what the card returns.
LibResult selectFile(ReaderHandle* reader, FileId file) {
    CommandApdu apdu{ClaIso, 0xA4, 0x00, 0x0C, 0x02};
    apdu.append(bigEndian16(static_cast<uint16_t>(file)));
    return classify(exchange(reader, apdu).readerResult, reader);
}

CardReply selectFileWithFcp(ReaderHandle* reader, FileId file) {
    CommandApdu apdu{ClaIso, 0xA4, 0x00, 0x00, 0x02};
    apdu.append(bigEndian16(static_cast<uint16_t>(file)));
    Exchange sent = exchange(reader, apdu);
    return replyOf(std::move(sent), classify(sent.readerResult, reader));
}

// Le 00 takes whatever the card returns; readDeviceVersion checks the length.
CardReply readBinary(ReaderHandle* reader) {
    const CommandApdu apdu{ClaIso, 0xB0, 0x00, 0x00, 0x00};
    Exchange sent = exchange(reader, apdu);
    return replyOf(std::move(sent), classify(sent.readerResult, reader));
}

// Unwraps data object 53. For 53 05 a b c d e, start is 2 and length 5. For 53 81 C8 followed by
// 200 bytes, start is 3 and the declared length 200. The length is always cut to the bytes
// actually present and then to `capacity`. A reply that does not begin with 53 is returned whole
// up to `capacity`, and a failed reply stays empty.
CardReply readBinaryOdd(ReaderHandle* reader, uint16_t offset, size_t capacity) {
    CommandApdu apdu{ClaIso, 0xB1, 0x00, 0x00, 0x04, TagOffset, 0x02};
    apdu.append(bigEndian16(offset));
    Exchange sent = exchange(reader, apdu);
    CardReply reply = replyOf(std::move(sent), classify(sent.readerResult, reader));
    SecureBuffer& data = reply.data;
    size_t start = 0;
    size_t length = data.size();
    if (!data.empty() && data[0] == TagData) {
        const bool longForm = data.size() > 1 && data[1] == LongLengthMarker;
        start = std::min(data.size(), size_t{longForm ? 3u : 2u});
        const size_t declared = start > 1 ? data[start - 1] : 0;
        length = std::min(declared, data.size() - start);
    }
    length = std::min(length, capacity);
    data.erase(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(start));
    data.resize(length);
    return reply;
}

// Lc is the data plus 4 offset bytes, the 53 tag and a length byte, plus the 81 marker in long
// form: 100 bytes give Lc 106, and 248 bytes give 255. UpdatePieceMax is what keeps Lc within one
// byte.
LibResult updateBinaryOdd(ReaderHandle* reader, uint16_t offset, std::span<const uint8_t> data) {
    if (data.empty() || data.size() > UpdatePieceMax) {
        return reader_code::BadArgument;
    }
    const bool longForm = data.size() >= ShortLengthLimit;
    const size_t lc = data.size() + (longForm ? 7 : 6);
    CommandApdu apdu{ClaIso, 0xD7, 0x00, 0x00, lengthByte(lc), TagOffset, 0x02};
    apdu.append(bigEndian16(offset));
    apdu.append(TagData);
    if (longForm) {
        apdu.append(LongLengthMarker);
    }
    apdu.append(lengthByte(data.size()));
    apdu.append(data);
    return classify(exchange(reader, apdu).readerResult, reader);
}

// Any template other than the tracking buffer or the small-chip notepad gets the large-chip table.
LibResult createFile(ReaderHandle* reader, FileTemplate file) {
    const FileControlParameters& fcp = file == FileTemplate::TrackingBuffer     ? TrackingBufferFcp
                                       : file == FileTemplate::NotepadSmallChip ? NotepadSmallChipFcp
                                                                                : NotepadLargeChipFcp;
    CommandApdu apdu{ClaIso, 0xE0, 0x00, 0x00, lengthByte(fcp.size())};
    apdu.append(fcp);
    return classify(exchange(reader, apdu).readerResult, reader);
}

// nullopt sends Lc 0 with no data, whereas an empty span is refused with BadArgument without
// sending. Status words are mapped with CardCommand::Verify.
LibResult verify(ReaderHandle* reader, SecretReference reference, std::optional<std::span<const uint8_t>> secret) {
    if (secret && (secret->empty() || secret->size() > MaxShortLc)) {
        return reader_code::BadArgument;
    }
    CommandApdu apdu{ClaIso, 0x20, 0x00, static_cast<uint8_t>(reference)};
    apdu.append(lengthByte(secret ? secret->size() : 0));
    if (secret) {
        apdu.append(*secret);
    }
    const LibResult verified = classify(exchange(reader, apdu).readerResult, reader, CardCommand::Verify);
    if (verified == code::Ok) {
        // A presented secret is ours alone until the card is reset.
        holdLock(reader, Hold::VerifiedSecret);
    }
    return verified;
}

// P1 01 carries only the new value, with no old secret before it.
LibResult changeReferenceData(ReaderHandle* reader, SecretReference reference, std::span<const uint8_t> value) {
    if (value.empty() || value.size() > MaxShortLc) {
        return reader_code::BadArgument;
    }
    CommandApdu apdu{ClaIso, 0x24, 0x01, static_cast<uint8_t>(reference), lengthByte(value.size())};
    apdu.append(value);
    return classify(exchange(reader, apdu).readerResult, reader, CardCommand::ChangeReferenceData);
}

// P1 03 with no data; the status word is left for the error recorder.
LibResult resetRetryCounter(ReaderHandle* reader, SecretReference reference) {
    return sendSimple(reader, {ClaIso, 0x2C, 0x03, static_cast<uint8_t>(reference), 0x00});
}

// The requested length is sent as Le without any bounds check.
CardReply getChallenge(ReaderHandle* reader, uint8_t length) {
    const CommandApdu apdu{ClaIso, 0x84, 0x00, 0x00, length};
    Exchange sent = exchange(reader, apdu);
    return replyOf(std::move(sent), sent.readerResult);
}

// MANAGE SECURITY ENVIRONMENT RESTORE (P1 F3) with no data.
LibResult restoreSecurityEnvironment(ReaderHandle* reader) {
    return sendSimple(reader, {ClaIso, 0x22, 0xF3, 0x00, 0x00});
}

// MANAGE SECURITY ENVIRONMENT SET; the mode's key reference travels in tag 83, and the remaining
// bytes are sent as they stand.
LibResult setSecurityEnvironment(ReaderHandle* reader, ModeKey key) {
    return sendSimple(reader,
                      {ClaIso, 0x22, 0xC1, 0xB8, 0x06, 0x83, 0x01, static_cast<uint8_t>(key), 0x8C, 0x01, 0x03});
}

// The first reply byte is removed even on success; a failed or refused piece already has empty
// data.
CardReply encipherPiece(ReaderHandle* reader, std::span<const uint8_t> plain, ChainPosition position) {
    CardReply reply = performPiece(reader, 0x86, 0x80, plain, position, false);
    if (!reply.data.empty()) {
        reply.data.erase(reply.data.begin());
    }
    return reply;
}

CardReply decipherPiece(ReaderHandle* reader, std::span<const uint8_t> cipher, ChainPosition position) {
    return performPiece(reader, 0x80, 0x86, cipher, position, true);
}

// T=0 readers are asked with Le 00, others for exactly 7 bytes. A successful reply shorter than 7
// bytes becomes GeneralFailure with no data, and a longer one is trimmed to 7.
CardReply getSerialNumber(ReaderHandle* reader) {
    const uint8_t le = IsReaderProtocolT0(reader) != 0 ? 0x00 : lengthByte(SerialNumberSize);
    const CommandApdu apdu{ClaProprietary, 0xFE, 0x06, 0x00, le};
    Exchange sent = exchange(reader, apdu);
    CardReply reply = replyOf(std::move(sent), classify(sent.readerResult, reader));
    if (reply.code == code::Ok) {
        if (reply.data.size() < SerialNumberSize) {
            reply.code = reader_code::GeneralFailure;
            reply.data.clear();
        }
        reply.data.resize(std::min(reply.data.size(), SerialNumberSize));
    }
    return reply;
}

// Le 00 takes the whole identification; identifySmallChip checks its length and prefix.
CardReply getChipIdentification(ReaderHandle* reader) {
    const CommandApdu apdu{ClaProprietary, 0xFE, 0x00, 0x00, 0x00};
    Exchange sent = exchange(reader, apdu);
    return replyOf(std::move(sent), sent.readerResult);
}

// An empty pass phrase is allowed and sent with Lc 0. `capacity` bounds the reply inside exchange,
// and an overrun becomes BufferTooSmall.
CardReply initEncrypt(ReaderHandle* reader, uint8_t p2, std::span<const uint8_t> passPhrase, size_t capacity) {
    if (passPhrase.size() > MaxShortLc) {
        return refused();
    }
    CommandApdu apdu{ClaProprietary, 0x36, 0x01, p2, lengthByte(passPhrase.size())};
    apdu.append(passPhrase);
    Exchange sent = exchange(reader, apdu, capacity);
    return replyOf(std::move(sent), classifyWithCapacity(sent.readerResult, reader));
}

// The pass phrase and session header share one Lc, so their combined length is what gets checked;
// they go in that order.
CardReply initDecrypt(ReaderHandle* reader, uint8_t p2, std::span<const uint8_t> passPhrase,
                      std::span<const uint8_t> sessionHeader, size_t capacity) {
    if (passPhrase.size() + sessionHeader.size() > MaxShortLc) {
        return refused();
    }
    CommandApdu apdu{ClaProprietary, 0x36, 0x02, p2, lengthByte(passPhrase.size() + sessionHeader.size())};
    apdu.append(passPhrase);
    apdu.append(sessionHeader);
    Exchange sent = exchange(reader, apdu, capacity);
    return replyOf(std::move(sent), classifyWithCapacity(sent.readerResult, reader));
}

// Group commands under INS 3A differ by P1 (01 create to 05 change pass phrase). Lc is fixed at
// 0x80 for two name fields and 0x40 for one, and status words are mapped per command.
LibResult createGroup(ReaderHandle* reader, std::span<const uint8_t> name, std::span<const uint8_t> passPhrase) {
    if (!fitsNameField(name) || !fitsNameField(passPhrase)) {
        return reader_code::BadArgument;
    }
    CommandApdu apdu{ClaProprietary, 0x3A, 0x01, 0x00, 0x80};
    apdu.appendNameField(name);
    apdu.appendNameField(passPhrase);
    return classify(exchange(reader, apdu).readerResult, reader, CardCommand::CreateGroup);
}

LibResult deleteGroup(ReaderHandle* reader, std::span<const uint8_t> name) {
    if (!fitsNameField(name)) {
        return reader_code::BadArgument;
    }
    CommandApdu apdu{ClaProprietary, 0x3A, 0x02, 0x00, 0x40};
    apdu.appendNameField(name);
    return classify(exchange(reader, apdu).readerResult, reader, CardCommand::DeleteGroup);
}

LibResult renameGroup(ReaderHandle* reader, std::span<const uint8_t> oldName, std::span<const uint8_t> newName) {
    if (!fitsNameField(oldName) || !fitsNameField(newName)) {
        return reader_code::BadArgument;
    }
    CommandApdu apdu{ClaProprietary, 0x3A, 0x03, 0x00, 0x80};
    apdu.appendNameField(oldName);
    apdu.appendNameField(newName);
    return classify(exchange(reader, apdu).readerResult, reader, CardCommand::RenameGroup);
}

LibResult selectGroup(ReaderHandle* reader, std::span<const uint8_t> name) {
    if (!fitsNameField(name)) {
        return reader_code::BadArgument;
    }
    CommandApdu apdu{ClaProprietary, 0x3A, 0x04, 0x00, 0x40};
    apdu.appendNameField(name);
    return classify(exchange(reader, apdu).readerResult, reader, CardCommand::SelectGroup);
}

LibResult changeGroupPassPhrase(ReaderHandle* reader, std::span<const uint8_t> name,
                                std::span<const uint8_t> passPhrase) {
    if (!fitsNameField(name) || !fitsNameField(passPhrase)) {
        return reader_code::BadArgument;
    }
    CommandApdu apdu{ClaProprietary, 0x3A, 0x05, 0x00, 0x80};
    apdu.appendNameField(name);
    apdu.appendNameField(passPhrase);
    return classify(exchange(reader, apdu).readerResult, reader, CardCommand::ChangeGroupPassPhrase);
}

// Devices below version 3 need P1 05 and later ones P1 06; each call returns the next portion,
// which is empty at the end.
CardReply listGroups(ReaderHandle* reader, uint32_t deviceVersion) {
    const uint8_t p1 = deviceVersion < 3 ? 0x05 : 0x06;
    const CommandApdu apdu{ClaProprietaryChained, 0x3A, p1, 0x00, 0x00};
    Exchange sent = exchange(reader, apdu);
    return replyOf(std::move(sent), classify(sent.readerResult, reader));
}

// The reply, the request for another device, keeps its data only on success; an overrun becomes
// BufferTooSmall.
CardReply createGroupRequest(ReaderHandle* reader, std::span<const uint8_t> passPhrase) {
    if (!fitsNameField(passPhrase)) {
        return refused();
    }
    CommandApdu apdu{ClaProprietary, 0x3C, 0x01, 0x00, 0x40};
    apdu.appendNameField(passPhrase);
    Exchange sent = exchange(reader, apdu);
    return replyOf(std::move(sent), classifyWithCapacity(sent.readerResult, reader));
}

// The request is sent as received; only emptiness and the short-Lc limit are checked.
CardReply createGroupInvitation(ReaderHandle* reader, std::span<const uint8_t> request) {
    if (request.empty() || request.size() > MaxShortLc) {
        return refused();
    }
    CommandApdu apdu{ClaProprietary, 0x3C, 0x02, 0x00, lengthByte(request.size())};
    apdu.append(request);
    Exchange sent = exchange(reader, apdu);
    return replyOf(std::move(sent),
                   classifyWithCapacity(sent.readerResult, reader, CardCommand::CreateGroupInvitation));
}

// Lc is the invitation length plus two name fields, and MaxInvitationSize keeps that sum within
// one byte.
CardReply acceptGroupInvitation(ReaderHandle* reader, std::span<const uint8_t> invitation,
                                std::span<const uint8_t> name, std::span<const uint8_t> passPhrase) {
    if (invitation.empty() || invitation.size() > MaxInvitationSize || !fitsNameField(name) ||
        !fitsNameField(passPhrase)) {
        return refused();
    }
    CommandApdu apdu{ClaProprietary, 0x3C, 0x03, 0x00, lengthByte(invitation.size() + 2 * NameFieldSize)};
    apdu.append(invitation);
    apdu.appendNameField(name);
    apdu.appendNameField(passPhrase);
    Exchange sent = exchange(reader, apdu);
    return replyOf(std::move(sent), classify(sent.readerResult, reader, CardCommand::AcceptGroupInvitation));
}

// INS 38 erases; P1 picks what: FF regenerates the DS key, 00 wipes the device, 02 clears the
// notepad.
LibResult regenerateDsKey(ReaderHandle* reader) { return sendSimple(reader, {ClaProprietary, 0x38, 0xFF, 0x00, 0x00}); }

LibResult wipeDevice(ReaderHandle* reader) { return sendSimple(reader, {ClaProprietary, 0x38, 0x00, 0x00, 0x00}); }

LibResult clearNotepad(ReaderHandle* reader) { return sendSimple(reader, {ClaProprietary, 0x38, 0x02, 0x00, 0x00}); }

// INS 32: P1 01 reads the notepad policy and P1 02 switches it.
CardReply readNotepadPolicy(ReaderHandle* reader) {
    const CommandApdu apdu{ClaProprietary, 0x32, 0x01, 0x00, 0x00};
    Exchange sent = exchange(reader, apdu);
    return replyOf(std::move(sent), classify(sent.readerResult, reader));
}

LibResult switchNotepadPolicy(ReaderHandle* reader) {
    return sendSimple(reader, {ClaProprietary, 0x32, 0x02, 0x00, 0x00});
}

CardReply readDuplicateData(ReaderHandle* reader) {
    const CommandApdu apdu{ClaProprietaryChained, 0x34, 0x01, 0x00, 0x00};
    Exchange sent = exchange(reader, apdu);
    return replyOf(std::move(sent), classifyWithCapacity(sent.readerResult, reader));
}

// Non-empty portions go with the chained class; the empty call sends the non-chained class with no
// data, which is what closes the import.
LibResult writeDuplicateData(ReaderHandle* reader, std::span<const uint8_t> portion) {
    if (portion.empty()) {
        return sendSimple(reader, {ClaProprietary, 0x34, 0x02, 0x00, 0x00});
    }
    if (portion.size() > MaxShortLc) {
        return reader_code::BadArgument;
    }
    CommandApdu apdu{ClaProprietaryChained, 0x34, 0x02, 0x00, lengthByte(portion.size())};
    apdu.append(portion);
    return classify(exchange(reader, apdu).readerResult, reader);
}

}  // namespace command

// A status word on selecting the version file means no such file, which gives version 0 and
// success. Any other failure, including a busy device, becomes Communication. The two bytes are
// read big-endian, so 00 03 gives version 3.
LibResult readDeviceVersion(ReaderHandle* reader, uint32_t& version) {
    version = 0;
    const LibResult selected = command::selectFile(reader, FileId::Version);
    if (selected == reader_code::StatusWord) {
        return code::Ok;  // the oldest devices have no version file
    }
    if (selected != code::Ok) {
        return code::Communication;
    }
    const CardReply read = command::readBinary(reader);
    if (read.code != code::Ok || read.data.size() != VersionFileSize) {
        return code::Communication;
    }
    version = static_cast<uint32_t>(read.data[0] << 8 | read.data[1]);
    return code::Ok;
}

// A reply shorter than ChipIdentificationMinimum, or one not starting with SmallChipPrefix, gives
// false with success, not an error. A failed exchange returns its reader result and leaves false.
LibResult identifySmallChip(ReaderHandle* reader, bool& smallChip) {
    smallChip = false;
    const CardReply reply = command::getChipIdentification(reader);
    if (reply.code != code::Ok) {
        return reply.code;
    }
    smallChip = reply.data.size() >= ChipIdentificationMinimum &&
                std::equal(SmallChipPrefix.begin(), SmallChipPrefix.end(), reply.data.begin());
    return code::Ok;
}

// Encipher wrapper over runChain; see runChain for piece splitting and failure handling.
CardReply encipherChain(ReaderHandle* reader, std::span<const uint8_t> plain, ChainPosition end) {
    return runChain(reader, plain, end, true);
}

// Decipher wrapper over runChain; each piece gains the padding indicator in performPiece.
CardReply decipherChain(ReaderHandle* reader, std::span<const uint8_t> cipher, ChainPosition end) {
    return runChain(reader, cipher, end, false);
}

}  // namespace virel::card
