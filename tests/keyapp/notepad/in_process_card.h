// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "devicesim/virtual_card.h"
#include "hostkit/binary_messenger.h"
#include "hostkit/plugin_host.h"

// The real card plug-in and card library in this process, with an in-process virtual card behind the library's
// transmit callback instead of PC/SC. It is the messenger a reader client talks through: calls go to the plug-in
// unchanged, except that "Connect" connects through the callback and "CheckReader" tells when the card was pulled
// since. It counts the APDUs the card receives and can pull the card after any of them, as a power cut would.
//
// The callback is a plain function, so one such card is live per process at a time.
class InProcessCard : public hostkit::BinaryMessenger {
public:
    // chip: the virtual card's chip, which sets its notepad size ("ST23L80": 12448 bytes, others 65280).
    explicit InProcessCard(const std::string& chip = "ST23L80");
    ~InProcessCard() override;
    InProcessCard(const InProcessCard&) = delete;
    InProcessCard& operator=(const InProcessCard&) = delete;

    // APDUs that reached the card so far.
    int apduCount() const;
    // The card is pulled once `count` more APDUs have reached it: later ones fail as with no card. With
    // `answerLost` the last of them is carried out by the card but its answer never reaches the host.
    void cutAfter(int count, bool answerLost);
    // Puts the card back, powered afresh: whatever was verified is gone and the next check reconnects.
    void reinsert();
    // The channel methods called so far, in order.
    std::vector<std::string> methods() const;
    void clearMethods();

    void setMessageHandler(const std::string& channel, hostkit::DeliveryThread thread,
                           hostkit::BinaryMessageHandler handler) override;
    void send(const std::string& channel, hostkit::ChannelMessage message,
              hostkit::BinaryReplyReceiver onReply) override;

    // The transmit callback's side.
    std::vector<uint8_t> transmit(const std::vector<uint8_t>& apdu);

private:
    devicesim::VirtualCard m_card;
    std::string m_serial;  // as GetSN tells it
    hostkit::PluginHost m_host;
    using TransmitFunction = void (*)(const uint8_t*, uint32_t, uint8_t*, uint32_t*);
    using ConnectFunction = uint32_t (*)(TransmitFunction, uint32_t);
    ConnectFunction m_connect = nullptr;

    mutable std::mutex m_mutex;
    int m_apdus = 0;
    int m_cutAt = -1;  // the APDU count at which the card leaves; -1 never
    bool m_answerLost = false;
    bool m_present = true;
    bool m_connected = false;
    std::vector<std::string> m_methods;
};
