// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>

#include "apdu.h"
#include "devicesim/card_options.h"

namespace devicesim {

// How a reply leaves the card on its transmission protocol. T=0 cannot send data after the
// command's own data, so such data waits for GET RESPONSE (61xx); a wrong Le is answered with 6Cxx
// and the same reply is delivered when the command comes again with the right Le, without running
// it twice.
class T0Link {
public:
    explicit T0Link(Protocol protocol) : m_protocol(protocol) {}

    // The wire response to a GET RESPONSE or to a resent command, when this link answers it itself.
    std::optional<std::vector<uint8_t>> answerFromPending(const Command& command);
    std::vector<uint8_t> frame(const Command& command, Reply reply);
    void clear();

private:
    std::vector<uint8_t> wrongLength(const Command& command, Reply reply);

    Protocol m_protocol;
    std::optional<std::vector<uint8_t>> m_pendingData;  // for GET RESPONSE
    std::optional<Command> m_wrongLeCommand;            // waiting for its resend
    std::optional<Reply> m_wrongLeReply;
};

}  // namespace devicesim
