// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A fake card behind the transmit callback for byte-exact tests: each command the library sends must
// equal the next scripted one (a mismatch fails the test and is answered 6F00), and gets the scripted
// response. Write commands and responses as hexadecimal text; spaces are ignored.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "virel_card.h"

namespace virel::card::test {

using Bytes = std::vector<uint8_t>;

Bytes bytesOf(std::string_view hex);
std::string hexOf(const Bytes& bytes);
Bytes repeated(uint8_t value, size_t count);
Bytes operator+(Bytes left, const Bytes& right);
// A response: the data and 9000.
Bytes ok(const Bytes& data = {});
// A name as the card's 64-byte fields hold it, padded with zeros.
Bytes nameField(std::string_view text);
// The library's message for its last error, read with GetError's size query.
std::string errorText();

// SELECT application as the library sends it.
inline constexpr std::string_view SelectApplication = "00A4040C0A 5649 5245 4C5F 5053 4348";

class ScriptedCard {
public:
    ScriptedCard();  // becomes the card behind the callback
    ~ScriptedCard();
    ScriptedCard(const ScriptedCard&) = delete;
    ScriptedCard& operator=(const ScriptedCard&) = delete;

    void expect(std::string_view command, std::string_view response);
    void expect(const Bytes& command, const Bytes& response);
    // A command whose bytes do not matter to the test (still counted, answered as scripted).
    void expectAny(std::string_view response);

    // ConnectToVirel through the callback, answering its SELECT application with 9000.
    void connect();

    // Fails the test unless every scripted command was sent.
    void expectAllSent() const;
    size_t sentCount() const { return m_next; }

    static TransmitCallback callback();

private:
    struct Step {
        Bytes command;
        Bytes response;
        bool anyCommand = false;
    };
    void answer(const uint8_t* apdu, uint32_t length, uint8_t* response, uint32_t* responseLength);
    static void transmit(const uint8_t* apdu, uint32_t length, uint8_t* response, uint32_t* responseLength);

    std::vector<Step> m_steps;
    size_t m_next = 0;
};

// Each test starts connected to a fresh scripted card and fails if a scripted command was left unsent.
class ScriptedCardTest : public ::testing::Test {
protected:
    void SetUp() override { m_card.connect(); }
    void TearDown() override { m_card.expectAllSent(); }

    ScriptedCard m_card;
};

}  // namespace virel::card::test
