// SPDX-License-Identifier: GPL-3.0-or-later
// Text messages: the hexadecimal text of session header and cipher text, enciphered and deciphered by the
// device in PERFORM SECURITY OPERATION chains.

#include "encryption.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "card_session.h"
#include "hex_text.h"
#include "lib_result.h"
#include "secure_buffer.h"
#include "text_args.h"

namespace virel::card {

// Accepts only mode values 1 to 3 (Ds, Tt, Gr). The group name is read and checked for 1 to
// NameFieldSize bytes only in mode Gr; in Ds and Tt it is ignored and groupName stays empty.
std::optional<SessionRequest> sessionRequest(uint32_t mode, const char* passPhrase, const char* groupName) {
    if (mode < static_cast<uint32_t>(EncryptionMode::Ds) || mode > static_cast<uint32_t>(EncryptionMode::Gr)) {
        return std::nullopt;
    }
    SessionRequest request{static_cast<EncryptionMode>(mode), textBytes(passPhrase), {}};
    if (request.mode == EncryptionMode::Gr) {
        if (!textLengthWithin(groupName, 1, NameFieldSize)) {
            return std::nullopt;
        }
        request.groupName = textBytes(groupName);
    }
    return request;
}

// The device steps run in a fixed order and stop at the first failing code: select the
// application, restore its security environment, set it for the mode, and select the group last.
LibResult setUpSession(ReaderHandle* reader, const SessionRequest& request) {
    static constexpr ModeKey modeKeys[] = {ModeKey::Ds, ModeKey::Tt, ModeKey::Gr};
    if (LibResult failed = command::selectApplication(reader)) {
        return failed;
    }
    if (LibResult failed = command::restoreSecurityEnvironment(reader)) {
        return failed;
    }
    // Relies on sessionRequest having limited the mode to 1-3. Ds (1) gives index 0 and
    // ModeKey::Ds; Gr (3) gives index 2 and ModeKey::Gr.
    const auto modeIndex = static_cast<size_t>(request.mode) - 1;
    if (LibResult failed = command::setSecurityEnvironment(reader, modeKeys[modeIndex])) {
        return failed;
    }
    // This check runs only after the device's environment is set, so an overlong pass phrase still
    // costs three device commands before BadArgument comes back.
    if (request.passPhrase.size() > MaxPassPhrase) {
        return code::BadArgument;
    }
    if (request.mode == EncryptionMode::Gr) {
        return command::selectGroup(reader, request.groupName);
    }
    return code::Ok;
}

// The mode value is ORed with the session bit. For example, Tt (2) without the host cipher gives
// P2 = 2; with it, 2 | HostCipherSessionBit.
uint8_t initP2(EncryptionMode mode, bool hostCipher) {
    return static_cast<uint8_t>(static_cast<uint8_t>(mode) | (hostCipher ? HostCipherSessionBit : 0));
}

}  // namespace virel::card

namespace {

using namespace virel::card;

// Digits of a message text: everything but the spaces and tabs allowed between byte pairs.
size_t hexDigitCount(const char* text) {
    // Every other character, hex or not, is counted, so this is only a size check ahead of
    // decodeHexText.
    return static_cast<size_t>(
        std::count_if(text, text + std::strlen(text), [](char c) { return c != ' ' && c != '\t'; }));
}

// A session header plus at least one cipher byte, at two digits per byte.
constexpr size_t MinimumMessageDigits = 2 * (SessionHeaderSize + 1);

// Filled by openMessageSession only when every step has succeeded.
struct MessageSession {
    ReaderHandle* reader = nullptr;
    SessionRequest request{};
};

// The arguments, the connected device and its session set-up that both message directions start with; a
// failure comes back already recorded.
LibResult openMessageSession(uint32_t mode, const char* passPhrase, const char* groupName, MessageSession& opened) {
    const std::optional<SessionRequest> request = sessionRequest(mode, passPhrase, groupName);
    if (!request) {
        // No reader is passed yet, since none has been looked up.
        return recordError(code::BadArgument, nullptr);
    }
    ReaderHandle* reader = firstReader();
    if (reader == nullptr) {
        return recordError(code::NoDeviceOrWrongSize, nullptr);
    }
    // setUpSession leaves its failures unrecorded, so they are recorded here against the reader.
    if (LibResult failed = setUpSession(reader, *request)) {
        return recordError(failed, reader);
    }
    opened = {reader, *request};
    return code::Ok;
}

}  // namespace

// With a null output it only stores the needed size: hexTextSize of the session header plus one
// cipher byte per plain byte.
LibResult EncryptMes(const char* text, char* output, uint32_t* size, uint32_t mode, const char* pass_phrase,
                     const char* group_name) {
    const OperationScope operation;
    const std::span<const uint8_t> plain = textBytes(text);
    if (plain.empty() || size == nullptr ||
        hexTextSize(SessionHeaderSize + plain.size()) > std::numeric_limits<uint32_t>::max()) {
        return recordError(code::BadArgument, nullptr);
    }
    const size_t needed = hexTextSize(SessionHeaderSize + plain.size());
    if (output == nullptr) {
        *size = static_cast<uint32_t>(needed);
        return code::Ok;
    }
    // Clears the output first so that any later failure leaves an empty string behind.
    if (*size > 0) {
        output[0] = '\0';
    }
    MessageSession opened;
    if (LibResult failed = openMessageSession(mode, pass_phrase, group_name, opened)) {
        return failed;
    }
    ReaderHandle* reader = opened.reader;
    const SessionRequest& request = opened.request;
    // The device does the encryption here, so P2 never carries the host-cipher bit.
    CardReply session = command::initEncrypt(reader, initP2(request.mode, false), request.passPhrase, MaxResponseData);
    if (session.code != code::Ok) {
        return recordError(session.code, reader);
    }
    // The device always answers a full header; a shorter one would give a text that can never be decrypted.
    if (session.data.size() != SessionHeaderSize) {
        return recordError(code::NoDeviceOrWrongSize, reader);
    }
    // The whole text goes through in a single chain that ends with this call.
    const CardReply cipher = encipherChain(reader, plain, ChainPosition::Ends);
    if (cipher.code != code::Ok) {
        return recordError(cipher.code, reader);
    }
    if (cipher.data.size() != plain.size()) {
        return recordError(code::NoDeviceOrWrongSize, reader);
    }
    // The buffer is checked only after the device has done its work, so a too-small buffer still
    // runs the whole encryption before OutputTooSmall.
    if (*size < needed) {
        return recordError(code::OutputTooSmall, reader);
    }
    // The result is the session header directly followed by the cipher text, written out as one
    // hex text.
    session.data.insert(session.data.end(), cipher.data.begin(), cipher.data.end());
    writeHexText(session.data, output);
    *size = static_cast<uint32_t>(needed);
    return code::Ok;
}

LibResult DecryptMes(const char* hex_text, char* output, uint32_t* size, uint32_t mode, const char* pass_phrase,
                     const char* group_name) {
    const OperationScope operation;
    if (hex_text == nullptr || size == nullptr) {
        return recordError(code::BadArgument, nullptr);
    }
    // Counted without separators: a correctly spaced text may have any total length.
    const size_t digits = hexDigitCount(hex_text);
    // An odd count cannot form byte pairs. The smallest accepted count, MinimumMessageDigits,
    // leaves exactly one cipher byte.
    if (digits < MinimumMessageDigits || digits % 2 != 0 ||
        digits / 2 - SessionHeaderSize + 1 > std::numeric_limits<uint32_t>::max()) {
        return recordError(code::BadArgument, nullptr);
    }
    if (output == nullptr) {
        *size = static_cast<uint32_t>(digits / 2 - SessionHeaderSize + 1);
        return code::Ok;
    }
    if (*size > 0) {
        output[0] = '\0';
    }
    MessageSession opened;
    if (LibResult failed = openMessageSession(mode, pass_phrase, group_name, opened)) {
        return failed;
    }
    ReaderHandle* reader = opened.reader;
    const SessionRequest& request = opened.request;
    // Decoding happens only after the device session is open. A text that fails to decode or is
    // shorter than the header is recorded without the reader.
    const std::optional<SecureBuffer> message = decodeHexText(hex_text);
    if (!message || message->size() < SessionHeaderSize) {
        return recordError(code::BadArgument, nullptr);
    }
    const std::span<const uint8_t> bytes(*message);
    // The first SessionHeaderSize bytes are the header that EncryptMes put in front, and they go
    // to INIT DECRYPT with the pass phrase.
    const CardReply session = command::initDecrypt(reader, initP2(request.mode, false), request.passPhrase,
                                                   bytes.first(SessionHeaderSize), MaxResponseData);
    if (session.code != code::Ok) {
        return recordError(session.code, reader);
    }
    const std::span<const uint8_t> cipher = bytes.subspan(SessionHeaderSize);
    const CardReply plain = decipherChain(reader, cipher, ChainPosition::Ends);
    if (plain.code != code::Ok) {
        return recordError(plain.code, reader);
    }
    if (plain.data.size() != cipher.size()) {
        return recordError(code::NoDeviceOrWrongSize, reader);
    }
    // One byte more for the terminating zero. As in EncryptMes, the size is checked only after the
    // device has deciphered.
    const size_t needed = plain.data.size() + 1;
    if (*size < needed) {
        return recordError(code::OutputTooSmall, reader);
    }
    std::copy(plain.data.begin(), plain.data.end(), output);
    output[plain.data.size()] = '\0';
    *size = static_cast<uint32_t>(needed);
    return code::Ok;
}
