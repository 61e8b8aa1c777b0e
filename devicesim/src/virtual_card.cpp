// SPDX-License-Identifier: GPL-3.0-or-later
#include "devicesim/virtual_card.h"

#include <charconv>
#include <stdexcept>

#include "card_application.h"
#include "t0_link.h"

namespace devicesim {

namespace {

// Ten characters, matching the count of historical bytes in the low nibble of the format byte of
// both answers.
constexpr std::string_view kHistoricalBytes = "VIREL_PSCH";
constexpr size_t kMaxChipText = 64;

std::vector<uint8_t> answerToReset(Protocol protocol) {
    // T=1: TD1 and TD2 announce T=1 with IFSC 254; T=0: no interface bytes at all.
    std::vector<uint8_t> atr = protocol == Protocol::T1 ? std::vector<uint8_t>{0x3B, 0x8A, 0x81, 0x31, 0xFE, 0x45}
                                                        : std::vector<uint8_t>{0x3B, 0x0A};
    atr.insert(atr.end(), kHistoricalBytes.begin(), kHistoricalBytes.end());
    // Only the T=1 answer carries a check byte: the XOR of every byte after the first, so all
    // bytes from the format byte through the check byte XOR to zero.
    if (protocol == Protocol::T1) {
        uint8_t check = 0;
        for (size_t i = 1; i < atr.size(); ++i) {
            check ^= atr[i];
        }
        atr.push_back(check);
    }
    return atr;
}

// A state file that exists is loaded as it is, and the chip length is checked only when a new card
// is issued; a new card is saved at once when a file is given.
CardState openOrIssue(const CardOptions& options) {
    if (options.stateFile && std::filesystem::exists(*options.stateFile)) {
        return loadState(*options.stateFile);
    }
    if (options.chip.size() > kMaxChipText) {
        throw std::invalid_argument("chip identification too long");
    }
    CardState state = issueCard(options);
    if (options.stateFile) {
        saveState(state, *options.stateFile);
    }
    return state;
}

}  // namespace

std::optional<AdminCode> parseAdminCode(std::string_view hex) {
    AdminCode code;
    if (hex.size() != 2 * code.size()) {
        return std::nullopt;
    }
    // Each byte takes exactly two hex digits; the end check also refuses a pair whose second
    // character is not a digit.
    for (size_t i = 0; i < code.size(); ++i) {
        auto [end, error] = std::from_chars(hex.data() + 2 * i, hex.data() + 2 * i + 2, code[i], 16);
        if (error != std::errc() || end != hex.data() + 2 * i + 2) {
            return std::nullopt;
        }
    }
    return code;
}

// The link takes its protocol from the application's state, so m_application has to be built
// before m_t0Link.
VirtualCard::VirtualCard(const CardOptions& options)
    : m_application(std::make_unique<CardApplication>(openOrIssue(options))),
      m_t0Link(std::make_unique<T0Link>(m_application->state().protocol)),
      m_stateFile(options.stateFile) {}

// Defaulted here, where CardApplication and T0Link are complete types, as their unique_ptr members
// need.
VirtualCard::~VirtualCard() = default;

// An unparseable APDU drops any waiting link state. GET RESPONSE and resends are answered by the
// link without the application running the command again.
std::vector<uint8_t> VirtualCard::transmit(std::span<const uint8_t> apdu) {
    const auto command = parseCommand(apdu);
    if (!command) {
        m_t0Link->clear();
        return toWire({}, static_cast<uint16_t>(Status::WrongLength));
    }
    if (auto answer = m_t0Link->answerFromPending(*command)) {
        return *answer;
    }
    Reply reply = m_application->process(*command);
    // State is saved after every command that changed it, before framing, so a reply held back
    // behind 61xx or 6Cxx is already persisted.
    saveIfChanged();
    return m_t0Link->frame(*command, std::move(reply));
}

// Clearing the link means a GET RESPONSE or a resend after a reset is no longer answered from the
// old reply.
void VirtualCard::reset() {
    m_application->reset();
    m_t0Link->clear();
}

std::vector<uint8_t> VirtualCard::atr() const { return answerToReset(m_application->state().protocol); }

Protocol VirtualCard::protocol() const { return m_application->state().protocol; }

SerialNumber VirtualCard::serial() const { return m_application->state().serial; }

void VirtualCard::saveIfChanged() {
    // takeChanged() is called first, so the flag is consumed even when no state file is
    // configured.
    if (m_application->takeChanged() && m_stateFile) {
        saveState(m_application->state(), *m_stateFile);
    }
}

}  // namespace devicesim
