// SPDX-License-Identifier: GPL-3.0-or-later
// The notepad area of the device: a 30-byte header naming the current slot, then two slots of equal size. A save
// goes into the slot that is not current and only then switches the header, so the previous copy stays whole
// until the new one is.
#include "base/secret_text.h"
#include "bzip2_codec.h"
#include "notepad.h"
#include "parse_enc_file/byte_utils.h"
#include "reader_connection/reader_connection.h"

namespace {

constexpr uint8_t storedCopyTag = 0xF1;
constexpr int firstRead = 256;
// The largest notepad encoding: tag, 16-bit length and that many bytes.
constexpr int maxEncodingSize = 3 + 0xFFFF;

using namespace NotepadResult;

int slotSizeFor(int areaSize) { return (areaSize - NotepadHeader::size) / 2; }

NotepadHeader headerForArea(int areaSize) {
    NotepadHeader header;
    header.firstSlotOffset = NotepadHeader::size;
    header.secondSlotOffset = NotepadHeader::size + slotSizeFor(areaSize);
    return header;
}

// Nothing when the device gave no header.
std::optional<NotepadHeader> readHeader(ReaderConnection& reader) {
    NotepadHeader header;
    if (!header.fromArray(reader.readerReadNote(0, NotepadHeader::size))) return std::nullopt;
    return header;
}

int slotOffset(const NotepadHeader& header, int slot) {
    return slot == 1 ? header.firstSlotOffset : header.secondSlotOffset;
}

int compressedLength(const QByteArray& copy) { return ArrayToInt16(copy.mid(1, 2)); }

// Reads the current slot's stored copy: its first 256 bytes and, when the compressed data runs on, the rest. The
// header must be current and its checksum right.
int64_t readStoredCopy(ReaderConnection& reader, const NotepadHeader& header, QByteArray& copy) {
    if (header.currentSlot != 1 && header.currentSlot != 2) return damaged;
    const int slotSize = header.secondSlotOffset - header.firstSlotOffset;
    if (slotSize <= storedCopyPrefix) return damaged;
    const int offset = slotOffset(header, header.currentSlot);
    const QByteArray first = reader.readerReadNote(offset, firstRead);
    copy += first;
    if (first.size() < storedCopyPrefix) return noInformation;
    if (static_cast<uint8_t>(first[0]) != storedCopyTag) return damaged;
    const int length = compressedLength(first);
    if (length + storedCopyPrefix > slotSize) return damaged;
    const int missing = length - (first.size() - storedCopyPrefix);
    if (missing > 0) {
        const QByteArray rest = reader.readerReadNote(offset + first.size(), missing);
        if (rest.size() != missing) return noInformation;
        copy += rest;
    }
    return ok;
}

}  // namespace

QByteArray Notepad::storedCopy() const {
    QByteArray encoded = toArrayInt();
    QByteArray compressed = bzip2Compress(encoded);
    wipe(encoded);
    QByteArray copy;
    copy += static_cast<char>(storedCopyTag);
    copy += Int16ToArray(compressed.size());
    copy += compressed;
    wipe(compressed);
    return copy;
}

int64_t Notepad::InitNote(const QList<int>& noteInfo) {
    if (noteInfo.size() < 2) return noInformation;
    const int areaSize = noteInfo.at(0);
    if (areaSize <= NotepadHeader::size) return areaTooSmall;
    slotSize = slotSizeFor(areaSize);
    header = headerForArea(areaSize);
    policy = noteInfo.at(1) == policyPinCode ? NotepadPolicyMode::ModePolicyPIN : NotepadPolicyMode::ModePolicyNote;
    return ok;
}

int64_t Notepad::ReadNote(ReaderConnection& reader, const QList<int>& noteInfo) {
    if (noteInfo.size() < 2) return noInformation;
    const auto stored = readHeader(reader);
    if (!stored) return noInformation;
    header = *stored;
    cardVer = reader.current_card_ver;
    cardSerial = reader.current_card_sn;
    policy = noteInfo.at(1) == policyPinCode ? NotepadPolicyMode::ModePolicyPIN : NotepadPolicyMode::ModePolicyNote;
    if (header.currentSlot == 0) return InitNote(noteInfo);
    if (!header.checkCrc()) return damaged;
    slotSize = header.secondSlotOffset - header.firstSlotOffset;

    QByteArray copy;
    if (const int64_t read = readStoredCopy(reader, header, copy); read != ok) return read;
    std::optional<QByteArray> encoded =
        bzip2Decompress(copy.mid(storedCopyPrefix, compressedLength(copy)), maxEncodingSize);
    wipe(copy);
    if (!encoded) return damaged;
    const bool decoded = fromArrayInt(*encoded);
    wipe(*encoded);
    return decoded ? ok : damaged;
}

int64_t Notepad::WriteNote(ReaderConnection& reader) {
    if (slotSize <= 0) return noInformation;
    QByteArray copy = storedCopy();
    if (copy.size() > slotSize) return tooLarge;

    // The device's own header decides which slot is current: after a save whose header write reached the device
    // but whose answer was lost, this copy of the header is behind. It is trusted only when its checksum is right.
    const auto onDevice = readHeader(reader);
    if (!onDevice) return noInformation;
    const int current = onDevice->checkCrc() ? onDevice->currentSlot : header.currentSlot;
    NotepadHeader switched = header;
    switched.currentSlot = current == 1 ? 2 : 1;

    const int64_t written = reader.readerWriteNote(slotOffset(switched, switched.currentSlot), copy);
    wipe(copy);
    if (written != ok) return written;
    const int64_t headerWritten = reader.readerWriteNote(0, switched.toArrayInt());
    // Only a header the device took names the new slot: until then the previous one is the whole copy.
    if (headerWritten == ok) header = switched;
    return headerWritten;
}

int64_t Notepad::DublNoteGet(QByteArray& bytes, ReaderConnection& client) {
    const auto stored = readHeader(client);
    if (!stored) return noInformation;
    if (stored->currentSlot == 0) return ok;
    if (!stored->checkCrc()) return damaged;
    header = *stored;
    slotSize = header.secondSlotOffset - header.firstSlotOffset;
    QByteArray copy;
    const int64_t read = readStoredCopy(client, header, copy);
    bytes += copy;
    wipe(copy);
    return read;
}

int64_t Notepad::DublNoteSet(const QByteArray& bytes, ReaderConnection& client) {
    const QList<int> noteInfo = client.readerGetNoteInf();
    if (noteInfo.isEmpty() || noteInfo.at(0) <= NotepadHeader::size) return copyDoesNotFit;
    NotepadHeader target = headerForArea(noteInfo.at(0));
    target.currentSlot = 1;
    if (bytes.size() > slotSizeFor(noteInfo.at(0))) return copyDoesNotFit;
    if (const int64_t written = client.readerWriteNote(target.firstSlotOffset, bytes); written != ok) return written;
    return client.readerWriteNote(0, target.toArrayInt());
}
