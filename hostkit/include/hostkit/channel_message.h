// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace hostkit {

// A method call on its way through the messenger: its wire form, except that the payloads of borrowed byte lists
// (BorrowedBytes) stay where their lender holds them. Each is listed, in order, with the offset in `bytes` at which the
// wire form has it, so a messenger that sends the call out of the process splices them in and the peer reads the same
// bytes as ever.
struct ChannelMessage {
    struct Borrowed {
        size_t offset;
        std::span<const uint8_t> bytes;
    };

    ChannelMessage() = default;
    // A wire form with nothing borrowed.
    ChannelMessage(std::vector<uint8_t> wireForm) : bytes(std::move(wireForm)) {}

    std::vector<uint8_t> bytes;
    std::vector<Borrowed> borrowed;
};

}  // namespace hostkit
