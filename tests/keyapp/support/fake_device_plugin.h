// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "hostkit/binary_messenger.h"
#include "hostkit/encodable_value.h"
#include "test_secrets.h"

// A stand-in for the card plug-in on the device channel: a few devices with PIN, notepad password and groups (made
// and deleted as the device does, with the PIN presented) that answer like the card library does (wrong secret 140 +
// tries left, blocked 108, no device 123, no such group 117, the group exists 118, refused 120), and a log of every
// call with its arguments.
class FakeDevicePlugin {
public:
    struct Card {
        std::string serialNumber;
        std::string pin{testsupport::kPin};
        int pinTries = 3;
        std::string notePassword = "note";
        int noteTries = 3;
        int version = 5;
        bool factoryPuk = false;
        std::vector<std::string> groups;  // each: status character, then the name
    };

    struct Call {
        std::string method;
        hostkit::EncodableMap arguments;
    };

    static constexpr int maxTries = 3;

    explicit FakeDevicePlugin(hostkit::BinaryMessenger* messenger);
    ~FakeDevicePlugin();

    // The devices attached from now on; the first one is what "Connect" takes. Drops the connection.
    void attach(std::vector<Card> cards);
    Card card(size_t index) const;

    void failConnects(int code, int times);
    void queuePolls(std::vector<int> answers);
    // Answers the method with this value instead of working it off.
    void overrideReply(const std::string& method, hostkit::EncodableValue value);
    // Answers the method with a platform error of this code.
    void failWithError(const std::string& method, const std::string& code);

    std::vector<Call> calls() const;
    std::vector<std::string> methods() const;
    int count(const std::string& method) const;
    // The "pin" of every VerifyPIN call, in order.
    std::vector<std::string> verifiedPins() const;
    void clearCalls();

private:
    hostkit::EncodableValue handle(const std::string& method, const hostkit::EncodableMap& arguments);
    int64_t verifySecret(const std::string& given, const std::string& secret, int& tries, bool& verified);
    Card* connectedCard();

    hostkit::BinaryMessenger* m_messenger;
    mutable std::mutex m_mutex;
    std::vector<Card> m_cards;
    int m_connected = -1;
    bool m_pinVerified = false;
    bool m_noteVerified = false;
    int64_t m_lastError = 0;
    int m_connectFailures = 0;
    int64_t m_connectFailCode = 0;
    std::deque<int> m_polls;
    std::map<std::string, hostkit::EncodableValue> m_overrides;
    std::map<std::string, std::string> m_errors;
    std::vector<Call> m_calls;
};
