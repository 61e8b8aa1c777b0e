// SPDX-License-Identifier: GPL-3.0-or-later
#include "fake_device_plugin.h"

#include <QString>
#include <algorithm>

#include "hostkit/method_channel.h"
#include "hostkit/standard_codec.h"
#include "reader_connection/device_channel.h"

using hostkit::EncodableList;
using hostkit::EncodableMap;
using hostkit::EncodableValue;

namespace {

// Answers the device channel's method calls from an in-memory list of cards. The constructor
// installs a handler that copies each call's arguments and records the call. It then answers with
// a forced error, an overridden reply, or the result of handle(), checked in that order, all under
// m_mutex, which also guards the setup methods tests call. handle keeps one connected card plus
// session flags for the PIN and the notepad password, and the status code it records last is what
// GetError describes. The destructor removes the handler. These constants are the status codes the
// replies carry.
constexpr int64_t noDevice = 123;
constexpr int64_t severalDevices = 124;
constexpr int64_t notConnected = 1;
constexpr int64_t blocked = 108;
constexpr int64_t wrongSecret = 140;
constexpr int64_t groupNotFound = 117;
constexpr int64_t groupExists = 118;
constexpr int64_t unexpectedStatus = 120;
// The status character of a group the device administers.
constexpr char administeredMark = '\x01';
// Values of the pas_type argument that GetTriesLeft counts.
constexpr int32_t pinType = 0;
constexpr int32_t notePasswordType = 3;

// A missing key and a value that is not a string both read as an empty string, which verifySecret
// treats as a query made without a secret.
std::string stringArg(const EncodableMap& arguments, const std::string& key) {
    const auto found = arguments.find(key);
    if (found == arguments.end()) return {};
    const auto* text = std::get_if<std::string>(&found->second);
    return text ? *text : std::string();
}

// Codes from wrongSecret to wrongSecret + 15 carry the tries left, so 142 reads as two tries left.
// Keep the double space before the count: the tests expect it.
std::string errorText(int64_t code) {
    if (code == 0) return "OK";
    if (code == blocked) return "Ошибка: Пароль заблокирован.";
    if (code >= wrongSecret && code <= wrongSecret + 15)
        return "Ошибка: Неверный пароль. Осталось попыток:  " + std::to_string(code - wrongSecret);
    if (code == groupNotFound) return "Ошибка: Группа с данным именем не найдена на устройстве.";
    if (code == groupExists) return "Ошибка: Группа с данным именем уже существует.";
    if (code == unexpectedStatus) return "Ошибка: Устройство вернуло некорректный статус.";
    return "Неизвестная ошибка.";
}

}  // namespace

FakeDevicePlugin::FakeDevicePlugin(hostkit::BinaryMessenger* messenger) : m_messenger(messenger) {
    hostkit::MethodChannel channel(messenger, deviceChannelName, &hostkit::StandardCodec::instance());
    channel.SetMethodCallHandler(
        [this](const hostkit::MethodCall& call, std::unique_ptr<hostkit::MethodResult> result) {
            // Kept past the answer, so borrowed bytes (a file chunk) are copied out of their lender's storage.
            const auto& codec = hostkit::StandardCodec::instance();
            const auto kept = codec.decodeValue(codec.encodeValue(*call.arguments()));
            const auto* map = std::get_if<EncodableMap>(&std::get<EncodableValue>(kept));
            // A call whose argument is not a map is handled as having no arguments.
            const EncodableMap arguments = map ? *map : EncodableMap{};
            std::optional<std::string> error;
            EncodableValue reply;
            {
                std::lock_guard lock(m_mutex);
                m_calls.push_back(Call{call.method_name(), arguments});
                // A forced error wins over an override, and an override keeps handle() from
                // running, so no card state changes for that method.
                if (const auto found = m_errors.find(call.method_name()); found != m_errors.end())
                    error = found->second;
                else if (const auto value = m_overrides.find(call.method_name()); value != m_overrides.end())
                    reply = value->second;
                else
                    reply = handle(call.method_name(), arguments);
            }
            // The result is delivered after the lock is released, so m_mutex is not held while the
            // answer goes out.
            if (error)
                result->Error(*error, "fake failure");
            else
                result->Success(reply);
        });
}

FakeDevicePlugin::~FakeDevicePlugin() {
    // Clears the handler through a new channel object on the same channel name, because the
    // constructor's channel object did not outlive the constructor.
    hostkit::MethodChannel(m_messenger, deviceChannelName, &hostkit::StandardCodec::instance())
        .SetMethodCallHandler(nullptr);
}

void FakeDevicePlugin::attach(std::vector<Card> cards) {
    std::lock_guard lock(m_mutex);
    m_cards = std::move(cards);
    // -1 means no card is connected until the next Connect picks one.
    m_connected = -1;
    m_pinVerified = m_noteVerified = false;
}

FakeDevicePlugin::Card FakeDevicePlugin::card(size_t index) const {
    std::lock_guard lock(m_mutex);
    return m_cards.at(index);
}

// The next `times` Connect calls return `code` instead of connecting; after that, Connect works
// normally again.
void FakeDevicePlugin::failConnects(int code, int times) {
    std::lock_guard lock(m_mutex);
    m_connectFailCode = code;
    m_connectFailures = times;
}

void FakeDevicePlugin::queuePolls(std::vector<int> answers) {
    std::lock_guard lock(m_mutex);
    m_polls.assign(answers.begin(), answers.end());
}

void FakeDevicePlugin::overrideReply(const std::string& method, EncodableValue value) {
    std::lock_guard lock(m_mutex);
    m_overrides[method] = std::move(value);
}

void FakeDevicePlugin::failWithError(const std::string& method, const std::string& code) {
    std::lock_guard lock(m_mutex);
    m_errors[method] = code;
}

std::vector<FakeDevicePlugin::Call> FakeDevicePlugin::calls() const {
    std::lock_guard lock(m_mutex);
    return m_calls;
}

// methods, count and verifiedPins all read through calls(), which returns a copy taken under the
// lock.
std::vector<std::string> FakeDevicePlugin::methods() const {
    std::vector<std::string> names;
    for (const Call& call : calls()) names.push_back(call.method);
    return names;
}

int FakeDevicePlugin::count(const std::string& method) const {
    int total = 0;
    for (const Call& call : calls()) total += call.method == method ? 1 : 0;
    return total;
}

std::vector<std::string> FakeDevicePlugin::verifiedPins() const {
    std::vector<std::string> pins;
    for (const Call& call : calls()) {
        if (call.method == "VerifyPIN") pins.push_back(stringArg(call.arguments, "pin"));
    }
    return pins;
}

void FakeDevicePlugin::clearCalls() {
    std::lock_guard lock(m_mutex);
    m_calls.clear();
}

FakeDevicePlugin::Card* FakeDevicePlugin::connectedCard() {
    // An index outside the list, as after attach, gives null, and the handlers then answer
    // notConnected or an empty value.
    return m_connected >= 0 && m_connected < static_cast<int>(m_cards.size()) ? &m_cards[m_connected] : nullptr;
}

int64_t FakeDevicePlugin::verifySecret(const std::string& given, const std::string& secret, int& tries,
                                       bool& verified) {
    // An empty secret asks for the state without spending a try: 0 if already verified, blocked at
    // zero tries, otherwise wrongSecret plus the tries left, so three left gives 143.
    if (given.empty()) return verified ? 0 : (tries == 0 ? blocked : wrongSecret + tries);
    // A blocked secret stays blocked even when the right value is given.
    if (tries == 0) return blocked;
    if (given == secret) {
        // A correct secret resets its counter to maxTries.
        tries = maxTries;
        verified = true;
        return 0;
    }
    // A wrong secret costs a try and drops any earlier verification: from five tries it returns
    // 144, meaning four are left.
    --tries;
    verified = false;
    return wrongSecret + tries;
}

EncodableValue FakeDevicePlugin::handle(const std::string& method, const EncodableMap& arguments) {
    Card* card = connectedCard();
    // The codes returned through this lambda are kept for GetError; calls that bypass it leave the
    // last code in place.
    const auto recorded = [this](int64_t code) {
        m_lastError = code;
        return EncodableValue(static_cast<int32_t>(code));
    };
    // These session calls answer success without looking at any card.
    if (method == "Init" || method == "CancelNFC" || method == "FinishNFC" || method == "RepareTracBuf")
        return EncodableValue(int32_t{0});
    if (method == "Connect") {
        // Queued failures come before any card lookup and are not recorded for GetError.
        if (m_connectFailures > 0) {
            --m_connectFailures;
            return EncodableValue(static_cast<int32_t>(m_connectFailCode));
        }
        // As the library: a serial number takes only that card, one_only only a single card, else the first.
        const QString serial = QString::fromStdString(stringArg(arguments, "serial"));
        // An empty serial matches the first card. A given serial is compared without regard to
        // case, so lower-case hex finds the same card.
        const auto wanted = std::find_if(m_cards.begin(), m_cards.end(), [&serial](const Card& attached) {
            return serial.isEmpty() ||
                   QString::fromStdString(attached.serialNumber).compare(serial, Qt::CaseInsensitive) == 0;
        });
        if (wanted == m_cards.end()) return EncodableValue(static_cast<int32_t>(noDevice));
        const auto oneOnly = arguments.find("one_only");
        const bool onlyOne = oneOnly != arguments.end() && oneOnly->second == EncodableValue(true);
        // one_only matters only when no serial is given and more than one card is attached.
        if (serial.isEmpty() && onlyOne && m_cards.size() > 1)
            return EncodableValue(static_cast<int32_t>(severalDevices));
        m_connected = static_cast<int>(wanted - m_cards.begin());
        // Connecting, even again to the same card, drops both verifications.
        m_pinVerified = m_noteVerified = false;
        return EncodableValue(int32_t{0});
    }
    if (method == "Disconnect") {
        // As the library: the connection stays and the card no longer holds a verified secret.
        m_pinVerified = m_noteVerified = false;
        return EncodableValue(int32_t{0});
    }
    if (method == "CheckReader") return EncodableValue(static_cast<int32_t>(card ? 0 : notConnected));
    // True only when exactly one card is attached, whether or not it is connected.
    if (method == "CheckOneVirel") return EncodableValue(m_cards.size() == 1);
    if (method == "ListDevices") {
        EncodableList devices;
        for (size_t index = 0; index < m_cards.size(); ++index)
            devices.emplace_back(EncodableMap{{"reader", EncodableValue("Fake Reader " + std::to_string(index))},
                                              {"serial", EncodableValue(m_cards[index].serialNumber)},
                                              {"version", EncodableValue(int32_t{m_cards[index].version})}});
        return EncodableValue(devices);
    }
    if (method == "GetSN") return EncodableValue(card ? card->serialNumber : std::string());
    if (method == "GetCardVer") return EncodableValue(static_cast<int32_t>(card ? card->version : 0));
    if (method == "GetDefPUKFlag") return EncodableValue(card && card->factoryPuk);
    if (method == "VerifyPIN")
        return recorded(card ? verifySecret(stringArg(arguments, "pin"), card->pin, card->pinTries, m_pinVerified)
                             : notConnected);
    if (method == "ChangePIN") {
        if (!card) return recorded(notConnected);
        const int64_t code = verifySecret(stringArg(arguments, "pin"), card->pin, card->pinTries, m_pinVerified);
        // The new PIN is taken only when the old one verifies; a wrong old PIN costs a try, just
        // as with VerifyPIN.
        if (code == 0) card->pin = stringArg(arguments, "new_pin");
        return recorded(code);
    }
    if (method == "VerifyNotePas")
        return recorded(
            card ? verifySecret(stringArg(arguments, "pin"), card->notePassword, card->noteTries, m_noteVerified)
                 : notConnected);
    if (method == "GetTriesLeft") {
        // Only the PIN and the notepad password are kept here; a verified secret tells no count.
        const auto found = arguments.find("pas_type");
        const auto* type = found == arguments.end() ? nullptr : std::get_if<int32_t>(&found->second);
        int tries = -1;
        // tries stays -1 when no card is connected, when the type is missing or is neither of the
        // two kept, or when that secret is already verified.
        if (card && type && *type == pinType) tries = m_pinVerified ? -1 : card->pinTries;
        if (card && type && *type == notePasswordType) tries = m_noteVerified ? -1 : card->noteTries;
        return EncodableValue(static_cast<int32_t>(tries));
    }
    if (method == "GetError") return EncodableValue(errorText(m_lastError));
    if (method == "GetGroupList") {
        EncodableList groups;
        if (card) {
            for (const std::string& group : card->groups) groups.emplace_back(group);
        }
        return EncodableValue(groups);
    }
    if (method == "CreateGroup" || method == "DeleteGroup") {
        if (!card) return recorded(notConnected);
        // The device refuses to change its groups until the PIN is presented.
        if (!m_pinVerified) return recorded(unexpectedStatus);
        const std::string name = stringArg(arguments, "group_name");
        const auto found = std::find_if(card->groups.begin(), card->groups.end(), [&](const std::string& group) {
            // Stored names begin with a status character, so the match starts at the second
            // character: grp matches administeredMark followed by grp.
            return group.size() > 1 && group.compare(1, std::string::npos, name) == 0;
        });
        if (method == "CreateGroup") {
            if (found != card->groups.end()) return recorded(groupExists);
            // New groups always get the administered mark.
            card->groups.push_back(administeredMark + name);
            return recorded(0);
        }
        if (found == card->groups.end()) return recorded(groupNotFound);
        card->groups.erase(found);
        return recorded(0);
    }
    if (method == "PollNFC") {
        // Once the queue is empty, every poll answers -1.
        if (m_polls.empty()) return EncodableValue(int32_t{-1});
        const int answer = m_polls.front();
        m_polls.pop_front();
        return EncodableValue(static_cast<int32_t>(answer));
    }
    // Any other method gets an empty value rather than an error.
    return EncodableValue();
}
