// SPDX-License-Identifier: GPL-3.0-or-later
#include "scripted_card.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace virel::card::test {

namespace {
// The card the static callback forwards to. Each constructor replaces it, and each destructor sets
// it back to null.
ScriptedCard* g_activeCard = nullptr;
// The answer to a command that is unscripted or differs from the script.
constexpr std::string_view UnexpectedCommandStatus = "6F00";
}  // namespace

// Characters other than hex digits are skipped, and digits are read in pairs; an odd last digit is
// dropped. "80 38 0" gives digits "80380", which become 80 38.
Bytes bytesOf(std::string_view hex) {
    std::string digits;
    for (const char c : hex) {
        if (std::isxdigit(static_cast<unsigned char>(c)) != 0) {
            digits += c;
        }
    }
    Bytes bytes;
    for (size_t i = 0; i + 1 < digits.size(); i += 2) {
        bytes.push_back(static_cast<uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

// Upper-case digits without separators: {0x6A, 0x82} gives "6A82".
std::string hexOf(const Bytes& bytes) {
    static constexpr char Digits[] = "0123456789ABCDEF";
    std::string text;
    for (const uint8_t byte : bytes) {
        text += Digits[byte >> 4];
        text += Digits[byte & 0x0F];
    }
    return text;
}

Bytes repeated(uint8_t value, size_t count) { return Bytes(count, value); }

Bytes ok(const Bytes& data) { return data + bytesOf("9000"); }

// Text longer than 64 bytes is cut to 64; shorter text is padded with zeros.
Bytes nameField(std::string_view text) {
    Bytes field(text.begin(), text.end());
    field.resize(64, 0);
    return field;
}

// The size GetError reports includes the terminator, which the final resize removes.
std::string errorText() {
    uint32_t size = 0;
    EXPECT_EQ(GetError(nullptr, &size), 0u);
    std::string text(size, '\0');
    EXPECT_EQ(GetError(text.data(), &size), 0u);
    text.resize(size - 1);
    return text;
}

// left is taken by value, so the result is built in that copy and the caller's operands are left
// unchanged.
Bytes operator+(Bytes left, const Bytes& right) {
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

ScriptedCard::ScriptedCard() { g_activeCard = this; }

ScriptedCard::~ScriptedCard() { g_activeCard = nullptr; }

void ScriptedCard::expect(std::string_view command, std::string_view response) {
    expect(bytesOf(command), bytesOf(response));
}

void ScriptedCard::expect(const Bytes& command, const Bytes& response) {
    m_steps.push_back({command, response, false});
}

// An empty command with the flag set, so answer accepts whatever bytes arrive at that place in the
// script.
void ScriptedCard::expectAny(std::string_view response) { m_steps.push_back({{}, bytesOf(response), true}); }

// SELECT is scripted first because ConnectToVirel sends it as its command.
void ScriptedCard::connect() {
    expect(SelectApplication, "9000");
    ASSERT_EQ(ConnectToVirel(callback(), 0), 0u);
}

void ScriptedCard::expectAllSent() const { EXPECT_EQ(m_next, m_steps.size()) << "scripted commands left unsent"; }

TransmitCallback ScriptedCard::callback() { return &ScriptedCard::transmit; }

// Being static, this can be passed as a plain callback and reaches the card through g_activeCard.
// Without one, the test fails and the reply is empty.
void ScriptedCard::transmit(const uint8_t* apdu, uint32_t length, uint8_t* response, uint32_t* responseLength) {
    if (g_activeCard == nullptr) {
        ADD_FAILURE() << "command sent with no scripted card: " << hexOf(Bytes(apdu, apdu + length));
        *responseLength = 0;
        return;
    }
    g_activeCard->answer(apdu, length, response, responseLength);
}

// Every command uses up the next step, even on a mismatch, so later steps stay matched to later
// commands. m_next is already advanced when printed, so it numbers commands from 1.
void ScriptedCard::answer(const uint8_t* apdu, uint32_t length, uint8_t* response, uint32_t* responseLength) {
    const Bytes sent(apdu, apdu + length);
    Bytes reply = bytesOf(UnexpectedCommandStatus);
    if (m_next >= m_steps.size()) {
        ADD_FAILURE() << "unscripted command " << hexOf(sent);
    } else {
        const Step& step = m_steps[m_next++];
        if (step.anyCommand || step.command == sent) {
            reply = step.response;
        } else {
            ADD_FAILURE() << "command " << m_next << "\n  sent     " << hexOf(sent) << "\n  expected "
                          << hexOf(step.command);
        }
    }
    // The reply is cut to the caller's capacity, and the delivered count is written back.
    const size_t delivered = std::min<size_t>(reply.size(), *responseLength);
    std::memcpy(response, reply.data(), delivered);
    *responseLength = static_cast<uint32_t>(delivered);
}

}  // namespace virel::card::test
