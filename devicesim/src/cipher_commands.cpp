// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>

#include "card_application.h"

namespace devicesim {

namespace {

constexpr uint8_t kRestoreEnvironment = 0xF3;
constexpr uint8_t kSetForCipher = 0xC1;
constexpr uint8_t kConfidentialityTemplate = 0xB8;
constexpr uint8_t kInitEncrypt = 0x01;
constexpr uint8_t kInitDecrypt = 0x02;
// Bit 0x10 of P2 asks for the session key in the reply, and the low nibble picks the mode. For
// example, P2 0x12 means mode 2 with the key handed out.
constexpr uint8_t kHandOutSessionKey = 0x10;
constexpr uint8_t kModeMask = 0x0F;
constexpr uint8_t kModeDs = 1;
constexpr uint8_t kModeTt = 2;
constexpr uint8_t kModeGr = 3;
constexpr uint8_t kDsKeyRef = 0x0B;
constexpr uint8_t kGrKeyRef = 0x0F;
constexpr size_t kMaxPassPhrase = 219;
constexpr size_t kNonceSize = 32;
constexpr size_t kCheckSize = 4;
// The header is 32 + 4 = 36 bytes, so decipher data may be at most 219 + 36 = 255 bytes.
constexpr size_t kSessionHeaderSize = kNonceSize + kCheckSize;
constexpr size_t kMaxPiece = 232;
constexpr uint8_t kNoPaddingIndicator = 0x02;

// Key reference 0B gives mode 1, 0D gives mode 2 and 0F gives mode 3. MANAGE SECURITY ENVIRONMENT
// refuses any other reference with ReferenceNotFound.
std::optional<uint8_t> modeForKeyRef(uint8_t keyRef) {
    switch (keyRef) {
        case kDsKeyRef:
            return kModeDs;
        case kTtKeyRef:
            return kModeTt;
        case kGrKeyRef:
            return kModeGr;
        default:
            return std::nullopt;
    }
}

struct SessionSecrets {
    Key sessionKey{};
    Key deviceStreamKey{};
    std::array<uint8_t, kCheckSize> check{};
};

// Everything a session needs follows from the mode's key, the mode, the pass phrase and the nonce, so
// any card holding the same key re-derives it; the check value tells a wrong pass phrase or key apart.
SessionSecrets deriveSession(const Key& modeKey, uint8_t mode, std::span<const uint8_t> passPhrase,
                             std::span<const uint8_t> nonce) {
    // info is the label, then the mode byte, then the pass phrase. The 68 derived bytes split into
    // bytes 0–31 as the session key, 32–63 as the device stream key and 64–67 as the check.
    Bytes info(asBytes("virel session").begin(), asBytes("virel session").end());
    info.push_back(mode);
    info.insert(info.end(), passPhrase.begin(), passPhrase.end());
    const Bytes material = deriveKeyMaterial(modeKey, nonce, info, 2 * sizeof(Key) + kCheckSize);
    SessionSecrets secrets;
    std::copy_n(material.begin(), sizeof(Key), secrets.sessionKey.begin());
    std::copy_n(material.begin() + sizeof(Key), sizeof(Key), secrets.deviceStreamKey.begin());
    std::copy_n(material.begin() + 2 * sizeof(Key), kCheckSize, secrets.check.begin());
    return secrets;
}

}  // namespace

Reply CardApplication::getChallenge(const Command& command) {
    if (command.p1 != 0 || command.p2 != 0 || command.hasData()) {
        return Status::WrongParameters;
    }
    // An absent or zero Le means 256 bytes; Le 8 gives 8 bytes.
    const size_t count = command.le.value_or(0) == 0 ? 256 : *command.le;
    return Reply(randomBytes(count));
}

Reply CardApplication::manageSecurityEnvironment(const Command& command) {
    // A restore forgets the key reference and any session.
    if (command.p1 == kRestoreEnvironment && command.p2 == 0 && !command.hasData()) {
        m_environmentKeyRef.reset();
        endCipherSession();
        return Status::Ok;
    }
    if (command.p1 != kSetForCipher || command.p2 != kConfidentialityTemplate) {
        return Status::WrongParameters;
    }
    const auto& data = command.data;
    // The data must be exactly this six-byte template, with the key reference at index 2. For
    // example, 83 01 0B 8C 01 03 selects the DS key.
    if (data.size() != 6 || data[0] != 0x83 || data[1] != 0x01 || data[3] != 0x8C || data[4] != 0x01 ||
        data[5] != 0x03) {
        return Status::WrongData;
    }
    if (!modeForKeyRef(data[2])) {
        return Status::ReferenceNotFound;
    }
    m_environmentKeyRef = data[2];
    endCipherSession();
    return Status::Ok;
}

std::optional<Key> CardApplication::modeKey(uint8_t mode) const {
    switch (mode) {
        case kModeDs:
            return m_state.dsKey;
        case kModeTt:
            // at() throws if the TT entry is absent; issueCard fills all four shared keys.
            return m_state.sharedKeys.at(kTtKeyRef);
        case kModeGr:
            for (const Group& group : m_state.groups) {
                if (m_selectedGroup && group.name == *m_selectedGroup) {
                    return group.key;
                }
            }
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

void CardApplication::endCipherSession() { m_cipherSession.reset(); }

Reply CardApplication::initCipher(const Command& command) {
    const uint8_t mode = command.p2 & kModeMask;
    const bool handOutKey = (command.p2 & kHandOutSessionKey) != 0;
    if ((command.p1 != kInitEncrypt && command.p1 != kInitDecrypt) ||
        (command.p2 & ~(kModeMask | kHandOutSessionKey)) != 0 || mode < kModeDs || mode > kModeGr) {
        return Status::WrongParameters;
    }
    // The PIN check comes before the session is ended, so a call refused here leaves any running
    // session intact.
    if (!verified(SecretRef::Pin)) {
        return Status::SecurityNotSatisfied;
    }
    // From this point on, every failure leaves the card with no session.
    endCipherSession();
    if (!m_environmentKeyRef || modeForKeyRef(*m_environmentKeyRef) != mode) {
        return Status::ConditionsNotSatisfied;
    }
    const std::optional<Key> key = modeKey(mode);
    if (!key) {
        return Status::ConditionsNotSatisfied;
    }
    // The encipher data is the pass phrase, up to 219 bytes and possibly empty. The reply is nonce
    // and check, 36 bytes, plus the 32-byte session key when asked, making 68.
    if (command.p1 == kInitEncrypt) {
        if (command.data.size() > kMaxPassPhrase) {
            return Status::WrongLength;
        }
        const Bytes nonce = randomBytes(kNonceSize);
        const SessionSecrets secrets = deriveSession(*key, mode, command.data, nonce);
        m_cipherSession = CipherSession{Direction::Encipher, std::make_unique<StreamCipher>(secrets.deviceStreamKey)};
        Bytes response = nonce;
        response.insert(response.end(), secrets.check.begin(), secrets.check.end());
        if (handOutKey) {
            response.insert(response.end(), secrets.sessionKey.begin(), secrets.sessionKey.end());
        }
        return Reply(response);
    }
    // Decipher data is the pass phrase followed by the nonce and check the encipher side returned.
    // The pass phrase is everything before the last 36 bytes.
    if (command.data.size() < kSessionHeaderSize || command.data.size() > kMaxPassPhrase + kSessionHeaderSize) {
        return Status::WrongLength;
    }
    const auto headerAt = command.data.end() - kSessionHeaderSize;
    const std::span<const uint8_t> passPhrase(command.data.begin(), headerAt);
    const std::span<const uint8_t> nonce(headerAt, headerAt + kNonceSize);
    const std::span<const uint8_t> check(headerAt + kNonceSize, command.data.end());
    const SessionSecrets secrets = deriveSession(*key, mode, passPhrase, nonce);
    // A wrong pass phrase or key changes the derived check. The call then fails, and the session
    // ended earlier stays ended.
    if (!constantTimeEqual(secrets.check, check)) {
        return Status::VerificationFailed;
    }
    m_cipherSession = CipherSession{Direction::Decipher, std::make_unique<StreamCipher>(secrets.deviceStreamKey)};
    return handOutKey ? Reply(Bytes(secrets.sessionKey.begin(), secrets.sessionKey.end())) : Reply(Status::Ok);
}

Reply CardApplication::performSecurityOperation(const Command& command) {
    // P1 86 with P2 80 enciphers, and P1 80 with P2 86 deciphers.
    const bool encipher = command.p1 == 0x86 && command.p2 == 0x80;
    const bool decipher = command.p1 == 0x80 && command.p2 == 0x86;
    if (!encipher && !decipher) {
        return Status::WrongParameters;
    }
    if (!verified(SecretRef::Pin)) {
        return Status::SecurityNotSatisfied;
    }
    const Direction direction = encipher ? Direction::Encipher : Direction::Decipher;
    if (!m_cipherSession || m_cipherSession->direction != direction) {
        return Status::ConditionsNotSatisfied;
    }
    std::span<const uint8_t> input(command.data);
    if (decipher) {
        // Deciphered input must start with the 0x02 indicator, which is stripped. Enciphered
        // output gets the indicator prepended.
        if (input.empty() || input.front() != kNoPaddingIndicator) {
            return Status::WrongData;
        }
        input = input.subspan(1);
    }
    // Each piece, after stripping, must hold 1 to 232 bytes.
    if (input.empty() || input.size() > kMaxPiece) {
        return Status::WrongLength;
    }
    // The stream cipher carries its counter across calls, so chained pieces continue one
    // keystream.
    Bytes output = m_cipherSession->cipher->apply(input);
    // A piece without the chaining bit in CLA is the last one: the session ends and a new INIT is
    // needed.
    if ((command.cla & kClassChainingBit) == 0) {
        endCipherSession();
    }
    if (encipher) {
        output.insert(output.begin(), kNoPaddingIndicator);
    }
    return Reply(output);
}

}  // namespace devicesim
