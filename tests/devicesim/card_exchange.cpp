// SPDX-License-Identifier: GPL-3.0-or-later
#include "card_exchange.h"

#include <gtest/gtest.h>

#include <charconv>

namespace devicesimtest {

namespace {
// Bytes of message text carried by each chained PSO command in encryptMessage and decryptMessage.
// A 500-byte text goes as 232, 232 and 36 bytes. Encrypt pieces then have Lc = n, at most 232, and
// decrypt pieces Lc = n + 1, at most 233, so both fit the one-byte Lc.
constexpr size_t kPiece = 232;
// Bytes at the start of a sealed message that decryptMessage hands back to INIT; the cipher text
// follows them, so a sealed message is 36 + plain size bytes.
constexpr size_t kSessionHeader = 36;
}  // namespace

// Spaces are dropped first, then each pair of digits becomes one byte, so "00 A4 04 0C" gives
// {0x00, 0xA4, 0x04, 0x0C}.
Bytes hex(std::string_view text) {
    Bytes bytes;
    std::string digits;
    for (char c : text) {
        if (c != ' ') {
            digits.push_back(c);
        }
    }
    // The i + 1 bound drops a lone trailing digit instead of reading past the end.
    for (size_t i = 0; i + 1 < digits.size(); i += 2) {
        uint8_t byte = 0;
        std::from_chars(digits.data() + i, digits.data() + i + 2, byte, 16);
        bytes.push_back(byte);
    }
    return bytes;
}

std::string hexText(const Bytes& bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (const uint8_t byte : bytes) {
        // High nibble first, so 0x3A becomes "3A".
        text.push_back(kDigits[byte >> 4]);
        text.push_back(kDigits[byte & 0x0F]);
    }
    return text;
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes joined;
    for (const Bytes& part : parts) {
        joined.insert(joined.end(), part.begin(), part.end());
    }
    return joined;
}

Bytes textBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// The text is NUL-padded to 64 bytes, and text longer than 64 bytes is cut to 64 by the same
// resize.
Bytes field64(std::string_view text) {
    Bytes field = textBytes(text);
    field.resize(64, 0);
    return field;
}

// Lc is the data size cast to one byte, so callers keep data at 255 bytes or fewer.
Bytes withLc(std::string_view header, const Bytes& data) {
    return concat({hex(header), Bytes{static_cast<uint8_t>(data.size())}, data});
}

// The last two reply bytes become sw (SW1 high, SW2 low) and the rest becomes data. A reply
// shorter than two bytes fails the test and returns sw 0 with empty data.
Answer send(devicesim::VirtualCard& card, const Bytes& apdu) {
    Bytes wire = card.transmit(apdu);
    EXPECT_GE(wire.size(), 2u);
    Answer answer;
    if (wire.size() >= 2) {
        // A reply ending in 90 00 gives sw 0x9000.
        answer.sw = static_cast<uint16_t>(wire[wire.size() - 2] << 8 | wire.back());
        wire.resize(wire.size() - 2);
        answer.data = wire;
    }
    return answer;
}

Answer send(devicesim::VirtualCard& card, std::string_view apduHex) { return send(card, hex(apduHex)); }

// ASSERT_EQ in a void helper only returns from this helper, so a failed SELECT does not stop the
// calling test by itself.
void selectApplication(devicesim::VirtualCard& card) {
    ASSERT_EQ(send(card, "00 A4 04 0C 0A 564952454C5F50534348").sw, 0x9000);
}

// Builds VERIFY with P2 = ref and Lc = secret length, and returns only the status word.
uint16_t verify(devicesim::VirtualCard& card, uint8_t ref, std::string_view secret) {
    return send(card, concat({hex("00 20 00"), Bytes{ref, static_cast<uint8_t>(secret.size())}, textBytes(secret)})).sw;
}

namespace {

// Runs SELECT, then two 00 22 commands, the second naming the key reference for the mode. Gr also
// selects the group by its 64-byte name, and that command's status is returned; other modes ignore
// group and return 0x9000.
uint16_t setUpSession(devicesim::VirtualCard& card, Mode mode, std::string_view group) {
    // Indexed by the Mode value, so Ds→0x0B, Tt→0x0D, Gr→0x0F; entry 0 is never used.
    static constexpr uint8_t kKeyRefs[] = {0, 0x0B, 0x0D, 0x0F};
    selectApplication(card);
    EXPECT_EQ(send(card, "00 22 F3 00 00").sw, 0x9000);
    EXPECT_EQ(
        send(card, concat({hex("00 22 C1 B8 06 83 01"), Bytes{kKeyRefs[static_cast<int>(mode)]}, hex("8C 01 03")})).sw,
        0x9000);
    if (mode == Mode::Gr) {
        return send(card, withLc("80 3A 04 00", field64(group))).sw;
    }
    return 0x9000;
}

}  // namespace

// Sends INIT (80 36 01, P2 = mode) with a length-prefixed pass phrase, and its answer, the session
// header, starts the result. The plain text then follows in kPiece chunks. Any failing status is
// returned at once, with the data gathered so far dropped.
Answer encryptMessage(devicesim::VirtualCard& card, Mode mode, std::string_view passPhrase, const Bytes& plain,
                      std::string_view group) {
    if (uint16_t sw = setUpSession(card, mode, group); sw != 0x9000) {
        return {{}, sw};
    }
    const uint8_t p2 = static_cast<uint8_t>(mode);
    Bytes init = concat({hex("80 36 01"), Bytes{p2}});
    init.push_back(static_cast<uint8_t>(passPhrase.size()));
    init.insert(init.end(), passPhrase.begin(), passPhrase.end());
    Answer header = send(card, init);
    if (header.sw != 0x9000) {
        return header;
    }
    Answer result{header.data, 0x9000};
    // An empty plain text sends no PSO, so the result is the header alone; the tests use this just
    // to set up the environment.
    for (size_t at = 0; at < plain.size(); at += kPiece) {
        const size_t n = std::min(kPiece, plain.size() - at);
        // CLA 0x10 chains every piece but the last. For 500 bytes: at 0 and at 232 n = 232 with
        // CLA 10, then at 464 n = 36 with CLA 00.
        const uint8_t cla = at + n == plain.size() ? 0x00 : 0x10;
        Answer piece = send(card, concat({Bytes{cla, 0x2A, 0x86, 0x80, static_cast<uint8_t>(n)},
                                          Bytes(plain.begin() + at, plain.begin() + at + n)}));
        if (piece.sw != 0x9000) {
            return piece;
        }
        EXPECT_EQ(piece.data.size(), n + 1);
        // Each answer carries one byte before the n cipher bytes; it is skipped.
        result.data.insert(result.data.end(), piece.data.begin() + 1, piece.data.end());
    }
    return result;
}

// The message must hold at least kSessionHeader bytes, because the header is copied without a
// check. INIT (80 36 02) gets the pass phrase immediately followed by the header, with no length
// byte between them.
Answer decryptMessage(devicesim::VirtualCard& card, Mode mode, std::string_view passPhrase, const Bytes& message,
                      std::string_view group) {
    if (uint16_t sw = setUpSession(card, mode, group); sw != 0x9000) {
        return {{}, sw};
    }
    const Bytes header(message.begin(), message.begin() + kSessionHeader);
    // The "0" prefix plus the single digit of the mode gives P2 "01" to "03".
    Answer init = send(
        card, withLc("80 36 02 0" + std::to_string(static_cast<int>(mode)), concat({textBytes(passPhrase), header})));
    if (init.sw != 0x9000) {
        return init;
    }
    Answer result{{}, 0x9000};
    // A message of exactly 36 bytes sends no PSO and yields empty data with 0x9000.
    const size_t size = message.size() - kSessionHeader;
    for (size_t at = 0; at < size; at += kPiece) {
        const size_t n = std::min(kPiece, size - at);
        const uint8_t cla = at + n == size ? 0x00 : 0x10;
        const auto from = message.begin() + kSessionHeader + at;
        Answer piece = send(
            card, concat({Bytes{cla, 0x2A, 0x80, 0x86, static_cast<uint8_t>(n + 1), 0x02}, Bytes(from, from + n)}));
        if (piece.sw != 0x9000) {
            return piece;
        }
        result.data.insert(result.data.end(), piece.data.begin(), piece.data.end());
    }
    return result;
}

}  // namespace devicesimtest
