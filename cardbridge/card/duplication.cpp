// SPDX-License-Identifier: GPL-3.0-or-later
// Moving a device's secret content to a second device (as text or directly), and installing one set of
// shared keys on several devices from a random key blob.

#include <algorithm>
#include <array>
#include <cstring>

#include "card_commands.h"
#include "card_session.h"
#include "hex_text.h"
#include "host_cipher.h"
#include "lib_result.h"
#include "text_args.h"

namespace {

using namespace virel::card;

constexpr uint8_t DuplicateRecordType = 0x01;
constexpr size_t RecordHeaderSize = 2;
constexpr size_t KeyBlobSize = 160;
constexpr size_t ChallengeSize = 32;
constexpr size_t KeyValueSize = 32;
// Each reference receives one 32-byte slice of the derived key values, in this order: reference i
// gets bytes i*32 to i*32+31.
constexpr std::array<SecretReference, 4> KeyReferences = {SecretReference::TtKey, SecretReference::KeyValue1D,
                                                          SecretReference::GrKey, SecretReference::KeyValue15};

// From 1 to 255 bytes, so the secret fits the data field of one short command.
bool secretArgument(const char* secret) { return textLengthWithin(secret, 1, MaxShortLc); }

LibResult selectAndVerifyPuk(ReaderHandle* reader, const char* puk) {
    if (LibResult failed = recordError(command::selectApplication(reader), reader)) {
        return failed;
    }
    return recordError(command::verify(reader, SecretReference::Puk, textBytes(puk)), reader);
}

// The records of a duplicate text, or nothing when any record is malformed: checked as a whole so that a
// bad tail never leaves a wiped device half-imported.
std::optional<std::vector<std::span<const uint8_t>>> duplicateRecords(const SecureBuffer& bytes) {
    std::vector<std::span<const uint8_t>> records;
    for (size_t position = 0; position < bytes.size();) {
        // A record is the type byte 01, a length byte, then that many bytes. Example: 01 03 AA BB
        // CC is one 3-byte record, after which the position is 5, the buffer size, and the loop
        // ends.
        if (bytes.size() - position < RecordHeaderSize || bytes[position] != DuplicateRecordType) {
            return std::nullopt;
        }
        const size_t length = bytes[position + 1];
        // A zero length is refused because an empty write is what closes the import in
        // SetDublData. The header check above guarantees position + 2 <= size, so the subtraction
        // cannot wrap.
        if (length == 0 || length > bytes.size() - position - RecordHeaderSize) {
            return std::nullopt;
        }
        // The spans point into `bytes` and are valid only while that buffer lives.
        records.emplace_back(bytes.data() + position + RecordHeaderSize, length);
        position += RecordHeaderSize + length;
    }
    return records;
}

}  // namespace

LibResult GetDublData(const char* puk, char* output, uint32_t* size) {
    const OperationScope operation;
    if (!secretArgument(puk) || size == nullptr) {
        return recordError(code::BadArgument, nullptr);
    }
    ReaderHandle* reader = firstReader();
    if (LibResult failed = selectAndVerifyPuk(reader, puk)) {
        return failed;
    }
    // Counts hex characters written so far, without the terminator.
    size_t textLength = 0;
    for (;;) {
        const CardReply portion = command::readDuplicateData(reader);
        if (LibResult failed = recordError(portion.code, reader)) {
            return failed;
        }
        if (portion.data.empty()) {
            break;
        }
        // Larger portions could not be stored in the one-byte record length.
        if (portion.data.size() > MaxShortLc) {
            return recordError(code::NoDeviceOrWrongSize, nullptr);  // a record length is one byte
        }
        SecureBuffer record = {DuplicateRecordType, static_cast<uint8_t>(portion.data.size())};
        record.insert(record.end(), portion.data.begin(), portion.data.end());
        if (output != nullptr) {
            // The check leaves room for this record's hex digits plus a terminator, which the next
            // record overwrites. Example: a 5-byte record needs 11 free characters and advances
            // textLength by 10.
            if (*size < textLength + hexTextSize(record.size())) {
                return code::OutputTooSmall;
            }
            writeHexText(record, output + textLength);
        }
        textLength += 2 * record.size();
    }
    // With a null output this is a sizing pass: every portion is still read from the device, and
    // only the needed size comes back.
    if (output != nullptr && *size < textLength + 1) {
        return code::OutputTooSmall;
    }
    if (output != nullptr) {
        output[textLength] = '\0';
    }
    *size = static_cast<uint32_t>(textLength + 1);
    return code::Ok;
}

LibResult SetDublData(const char* puk, const char* hex_text) {
    const OperationScope operation;
    if (!secretArgument(puk) || hex_text == nullptr) {
        return recordError(code::BadArgument, nullptr);
    }
    ReaderHandle* reader = firstReader();
    if (LibResult failed = selectAndVerifyPuk(reader, puk)) {
        return failed;
    }
    const std::optional<SecureBuffer> bytes = decodeHexText(hex_text);
    if (!bytes) {
        return recordError(code::BadArgument, nullptr);
    }
    // The whole text is parsed before any write, so a malformed record causes no partial import.
    const auto records = duplicateRecords(*bytes);
    if (!records) {
        return recordError(code::BadArgument, nullptr);
    }
    for (const std::span<const uint8_t> record : *records) {
        if (LibResult failed = recordError(command::writeDuplicateData(reader, record), reader)) {
            return failed;
        }
    }
    // The empty write tells the device the import is complete.
    return recordError(command::writeDuplicateData(reader, {}), reader);
}

LibResult MakeDublCard(const char* first_puk, const char* second_puk) {
    const OperationScope operation;
    if (!secretArgument(first_puk) || !secretArgument(second_puk)) {
        return recordError(code::BadArgument, nullptr);
    }
    ReaderHandle* source = firstReader();
    ReaderHandle* target = cardSession().secondReader.get();
    if (LibResult failed = selectAndVerifyPuk(source, first_puk)) {
        return failed;
    }
    if (LibResult failed = selectAndVerifyPuk(target, second_puk)) {
        return failed;
    }
    // The target is wiped only after both PUKs have been verified.
    if (LibResult failed = recordError(command::wipeDevice(target), target)) {
        return failed;
    }
    for (;;) {
        const CardReply portion = command::readDuplicateData(source);
        if (LibResult failed = recordError(portion.code, source)) {
            return failed;
        }
        if (LibResult failed = recordError(command::writeDuplicateData(target, portion.data), target)) {
            return failed;
        }
        if (portion.data.empty()) {
            return code::Ok;  // the empty portion went out as the closing command
        }
    }
}

LibResult GetKeys(uint8_t* output, uint32_t* size) {
    const OperationScope operation;
    if (size == nullptr) {
        return recordError(code::BadArgument, nullptr);
    }
    // A size of zero asks for the blob size and touches no device.
    if (*size == 0) {
        *size = KeyBlobSize;
        return code::Ok;
    }
    if (output == nullptr || *size != KeyBlobSize) {
        return recordError(code::BadArgument, nullptr);
    }
    ReaderHandle* reader = firstReader();
    SecureBuffer blob;
    // Five 32-byte challenges fill the 160 bytes. A short challenge is refused because it would
    // shift every later key.
    while (blob.size() < KeyBlobSize) {
        const CardReply random = command::getChallenge(reader, ChallengeSize);
        if (LibResult failed = recordError(random.code, reader)) {
            return failed;
        }
        if (random.data.size() != ChallengeSize) {
            return recordError(code::NoDeviceOrWrongSize, nullptr);
        }
        blob.insert(blob.end(), random.data.begin(), random.data.end());
    }
    std::memcpy(output, blob.data(), KeyBlobSize);
    return code::Ok;
}

LibResult ChangeKeys(const uint8_t* blob, uint32_t length, const char* key_change_password) {
    const OperationScope operation;
    // A missing password would go out as the bare retry-counter query, which a card may accept.
    if (blob == nullptr || length == 0 || !secretArgument(key_change_password)) {
        return recordError(code::BadArgument, nullptr);
    }
    ReaderHandle* reader = firstReader();
    if (LibResult failed = recordError(command::selectApplication(reader), reader)) {
        return failed;
    }
    // The blob must be exactly 160 bytes. Its leading KeySize bytes key the cipher, and the
    // remainder is encrypted block by block into the key values.
    if (length != KeyBlobSize) {
        return recordError(code::BadArgument, nullptr);
    }
    const Gost28147 cipher(std::span<const uint8_t, Gost28147::KeySize>(blob, Gost28147::KeySize));
    SecureBuffer keyValues(KeyBlobSize - Gost28147::KeySize);
    for (size_t block = 0; block < keyValues.size(); block += Gost28147::BlockSize) {
        cipher.encryptBlock(blob + Gost28147::KeySize + block, keyValues.data() + block);
    }
    // The password is verified only after the key values are derived and before any key changes.
    if (LibResult failed = recordError(
            command::verify(reader, SecretReference::KeyChangePassword, textBytes(key_change_password)), reader)) {
        return failed;
    }
    // The changes stop at the first failure; keys already changed stay changed. Example: GrKey,
    // the third reference, gets bytes 64 to 95.
    for (size_t key = 0; key < KeyReferences.size(); ++key) {
        const std::span<const uint8_t> value(keyValues.data() + key * KeyValueSize, KeyValueSize);
        if (LibResult failed = recordError(command::changeReferenceData(reader, KeyReferences[key], value), reader)) {
            return failed;
        }
    }
    return code::Ok;
}
