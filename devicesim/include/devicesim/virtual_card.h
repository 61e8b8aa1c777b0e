// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "devicesim/card_options.h"

namespace devicesim {

class CardApplication;
class T0Link;

// The VIREL card in software. Answers APDUs exactly as the hardware token does: the response is the
// data followed by SW1 SW2. With a state file every lasting change is written through atomically, so
// a card made again from the same file is the same card.
class VirtualCard {
public:
    // Loads the card from options.stateFile when that file exists, else issues a new card from the
    // options (and creates the state file when one is named). Throws std::runtime_error on a state
    // file that cannot be read or written, std::invalid_argument on unusable options.
    explicit VirtualCard(const CardOptions& options);
    ~VirtualCard();
    VirtualCard(const VirtualCard&) = delete;
    VirtualCard& operator=(const VirtualCard&) = delete;

    std::vector<uint8_t> transmit(std::span<const uint8_t> apdu);

    // Card reset (also power off/on): clears the security status, the open session and the selection.
    void reset();

    std::vector<uint8_t> atr() const;
    Protocol protocol() const;
    SerialNumber serial() const;

private:
    void saveIfChanged();

    std::unique_ptr<CardApplication> m_application;
    std::unique_ptr<T0Link> m_t0Link;
    std::optional<std::filesystem::path> m_stateFile;
};

}  // namespace devicesim
