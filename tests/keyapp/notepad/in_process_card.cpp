// SPDX-License-Identifier: GPL-3.0-or-later
#include "in_process_card.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QString>

#include "hostkit/standard_codec.h"
#include "test_secrets.h"

namespace {

// The one card the plain-function transmit callback can reach. The constructor sets it and the
// destructor clears it, so only one InProcessCard may live at a time.
InProcessCard* g_card = nullptr;

// Takes the default test options and changes only the chip.
devicesim::CardOptions optionsWithChip(const std::string& chip) {
    devicesim::CardOptions options = testsupport::defaultCardOptions();
    options.chip = chip;
    return options;
}

// PC/SC's answer for a card that was removed since it was connected.
constexpr int32_t removedCard = static_cast<int32_t>(0x80100069);

// responseLength is in and out: capacity on entry, answer size on exit. It is left at 0 when there
// is no card, when the card is pulled and gives an empty answer, or when the answer would not fit.
void transmitToInProcessCard(const uint8_t* apdu, uint32_t apduLength, uint8_t* response, uint32_t* responseLength) {
    const uint32_t capacity = *responseLength;
    *responseLength = 0;
    if (g_card == nullptr) return;
    const std::vector<uint8_t> answer = g_card->transmit({apdu, apdu + apduLength});
    if (answer.empty() || answer.size() > capacity) return;
    std::copy(answer.begin(), answer.end(), response);
    *responseLength = static_cast<uint32_t>(answer.size());
}

// Whether the call names a serial number other than this card's: the library would not take this card for it.
bool namesAnotherCard(const hostkit::MethodCall& call, const std::string& serial) {
    // Only a map argument with a non-empty string "serial" that differs from this card's, ignoring
    // case, counts as another card. A missing, non-string or empty serial matches any card.
    const auto* arguments = std::get_if<hostkit::EncodableMap>(call.arguments());
    if (arguments == nullptr) return false;
    const auto wanted = arguments->find("serial");
    const auto* text = wanted == arguments->end() ? nullptr : std::get_if<std::string>(&wanted->second);
    return text != nullptr && !text->empty() &&
           QString::fromStdString(*text).compare(QString::fromStdString(serial), Qt::CaseInsensitive) != 0;
}

// Each byte becomes two upper-case hex digits, high nibble first: bytes 0x0A 0xF3 give "0AF3".
std::string serialText(const devicesim::SerialNumber& serial) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    for (const uint8_t byte : serial) {
        text += digits[byte >> 4];
        text += digits[byte & 0x0F];
    }
    return text;
}

}  // namespace

// m_serial is built from the default options, which optionsWithChip leaves unchanged except for
// the chip. The plug-in is loaded first: RTLD_NOLOAD only finds an already loaded library, so if
// loading failed, library is null and a failure is added. dlclose drops just the reference taken
// here, while the host's own load keeps the library mapped, so m_connect stays callable.
InProcessCard::InProcessCard(const std::string& chip)
    : m_card(optionsWithChip(chip)), m_serial(serialText(testsupport::defaultCardOptions().serial)) {
    testsupport::exportAdminCode();
    if (const auto error = m_host.loadPlugin(VIREL_CARDBRIDGE_LIBRARY, "ReaderConnectionPlugin"))
        ADD_FAILURE() << *error;
    // The plug-in's own "Connect" goes to PC/SC; the library's connect with a callback is reached directly.
    void* library = dlopen(VIREL_CARDBRIDGE_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
    if (library != nullptr) {
        m_connect = reinterpret_cast<ConnectFunction>(dlsym(library, "ConnectToVirel"));
        dlclose(library);
    }
    if (m_connect == nullptr) ADD_FAILURE() << "ConnectToVirel not found";
    g_card = this;
}

// The host shuts down while g_card still points here; the callback is detached only afterwards.
InProcessCard::~InProcessCard() {
    m_host.shutdown();
    g_card = nullptr;
}

int InProcessCard::apduCount() const {
    std::lock_guard lock(m_mutex);
    return m_apdus;
}

// The cut is counted from the current total: with 10 APDUs so far and count 3, the card leaves as
// the 13th is transmitted.
void InProcessCard::cutAfter(int count, bool answerLost) {
    std::lock_guard lock(m_mutex);
    m_cutAt = m_apdus + count;
    m_answerLost = answerLost;
}

// Resetting the virtual card drops any verified state. Clearing m_connected makes CheckReader
// report removal until the next Connect.
void InProcessCard::reinsert() {
    std::lock_guard lock(m_mutex);
    m_cutAt = -1;
    m_present = true;
    m_connected = false;
    m_card.reset();
}

std::vector<std::string> InProcessCard::methods() const {
    std::lock_guard lock(m_mutex);
    return m_methods;
}

void InProcessCard::clearMethods() {
    std::lock_guard lock(m_mutex);
    m_methods.clear();
}

// An absent card answers empty and is not counted. The APDU at m_cutAt is still carried out by the
// virtual card before the card is marked gone, and its answer is dropped only when m_answerLost is
// set.
std::vector<uint8_t> InProcessCard::transmit(const std::vector<uint8_t>& apdu) {
    std::lock_guard lock(m_mutex);
    if (!m_present) return {};
    ++m_apdus;
    std::vector<uint8_t> answer = m_card.transmit(apdu);
    if (m_apdus == m_cutAt) {
        m_present = false;
        m_connected = false;
        if (m_answerLost) return {};
    }
    return answer;
}

void InProcessCard::setMessageHandler(const std::string& channel, hostkit::DeliveryThread thread,
                                      hostkit::BinaryMessageHandler handler) {
    m_host.messenger()->setMessageHandler(channel, thread, std::move(handler));
}

// Messages that do not decode as a method call go straight to the plug-in. The method name is
// recorded even for forwarded calls.
void InProcessCard::send(const std::string& channel, hostkit::ChannelMessage message,
                         hostkit::BinaryReplyReceiver onReply) {
    const hostkit::StandardCodec& codec = hostkit::StandardCodec::instance();
    const auto call = codec.decodeMethodCallMessage(message);
    if (const auto* decoded = std::get_if<hostkit::MethodCall>(&call)) {
        const std::string& method = decoded->method_name();
        bool present = false;
        {
            std::lock_guard lock(m_mutex);
            m_methods.push_back(method);
            present = m_present;
        }
        const bool anotherCard = namesAnotherCard(*decoded, m_serial);
        if (method == "Connect") {
            // m_connect is called outside the lock because it transmits through the callback,
            // which locks the same non-recursive mutex. An absent card or another serial gets 123
            // without calling the library.
            const uint32_t code = present && !anotherCard ? m_connect(&transmitToInProcessCard, 0) : 123;
            {
                std::lock_guard lock(m_mutex);
                m_connected = code == 0;
            }
            onReply(codec.encodeSuccessEnvelope(static_cast<int32_t>(code)));
            return;
        }
        if (method == "CheckReader") {
            std::lock_guard lock(m_mutex);
            // A card not connected, including one pulled by a cut, gets removedCard; another
            // serial gets 123; otherwise 0.
            onReply(codec.encodeSuccessEnvelope(!m_connected ? removedCard : anotherCard ? 123 : 0));
            return;
        }
    }
    // Every other call, including non-method messages, reaches the real plug-in unchanged.
    m_host.messenger()->send(channel, std::move(message), std::move(onReply));
}
