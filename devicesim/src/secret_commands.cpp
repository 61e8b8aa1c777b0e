// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>

#include "card_application.h"

namespace devicesim {

namespace {

constexpr uint8_t kChangeWithNewValueOnly = 0x01;
constexpr uint8_t kResetWithoutNewValue = 0x03;
constexpr size_t kKeyValueSize = 32;

bool isSharedKeyRef(uint8_t ref) {
    return std::find(kSharedKeyRefs.begin(), kSharedKeyRefs.end(), ref) != kSharedKeyRefs.end();
}

// ORs the remaining count into the low bits of the VerificationFailed status word.
Reply triesLeft(uint8_t tries) {
    return Reply::withStatusWord(static_cast<uint16_t>(static_cast<uint16_t>(Status::VerificationFailed) | tries));
}

}  // namespace

// Without data, only reports state. With data, a match restores the full count, writing state only
// if it had dropped. A miss clears this secret's verified and unblocked marks and spends one try.
Reply CardApplication::verify(const Command& command) {
    if (command.p1 != 0) {
        return Status::WrongParameters;
    }
    auto secret = m_state.secrets.find(command.p2);
    if (secret == m_state.secrets.end()) {
        return Status::ReferenceNotFound;
    }
    StoredSecret& stored = secret->second;
    if (!command.hasData()) {
        // Asks only for the state: nothing is spent.
        if (stored.triesLeft == 0) {
            return Status::AuthenticationBlocked;
        }
        return m_verified.contains(command.p2) ? Reply(Status::Ok) : triesLeft(stored.triesLeft);
    }
    if (!secretLengthAccepted(command.p2, command.data.size())) {
        return Status::WrongLength;
    }
    if (stored.triesLeft == 0) {
        return Status::AuthenticationBlocked;
    }
    const uint8_t fullTries = maxTries(static_cast<SecretRef>(command.p2));
    if (constantTimeEqual(secretDigest(m_state, command.p2, command.data), stored.digest)) {
        m_verified.insert(command.p2);
        if (stored.triesLeft != fullTries) {
            stored.triesLeft = fullTries;
            changed();
        }
        return Status::Ok;
    }
    m_verified.erase(command.p2);
    m_unblockedForChange.erase(command.p2);
    // The blocked check above keeps triesLeft above zero here, so this cannot wrap.
    --stored.triesLeft;
    changed();
    return triesLeft(stored.triesLeft);
}

// Shared key refs take a raw 32-byte key and need the key-change password. Other secrets need to
// be verified or unblocked in this session and get a new digest with a full count. The admin code
// cannot be changed here.
Reply CardApplication::changeReferenceData(const Command& command) {
    if (command.p1 != kChangeWithNewValueOnly) {
        return Status::WrongParameters;
    }
    if (!command.hasData()) {
        return Status::WrongLength;
    }
    if (isSharedKeyRef(command.p2)) {
        if (!verified(SecretRef::KeyChangePassword)) {
            return Status::SecurityNotSatisfied;
        }
        if (command.data.size() != kKeyValueSize) {
            return Status::WrongLength;
        }
        std::copy(command.data.begin(), command.data.end(), m_state.sharedKeys[command.p2].begin());
        changed();
        return Status::Ok;
    }
    auto secret = m_state.secrets.find(command.p2);
    if (secret == m_state.secrets.end() || command.p2 == static_cast<uint8_t>(SecretRef::AdminCode)) {
        return Status::ReferenceNotFound;
    }
    if (!m_verified.contains(command.p2) && !m_unblockedForChange.contains(command.p2)) {
        return Status::SecurityNotSatisfied;
    }
    if (!secretLengthAccepted(command.p2, command.data.size())) {
        return Status::WrongLength;
    }
    secret->second =
        StoredSecret{secretDigest(m_state, command.p2, command.data), maxTries(static_cast<SecretRef>(command.p2))};
    m_unblockedForChange.erase(command.p2);
    changed();
    return Status::Ok;
}

// Only the four listed secrets can be reset, and only with the PUK. The stored digest is kept, and
// the counter goes back to its maximum.
Reply CardApplication::resetRetryCounter(const Command& command) {
    if (command.p1 != kResetWithoutNewValue || command.hasData()) {
        return Status::WrongParameters;
    }
    const auto ref = static_cast<SecretRef>(command.p2);
    if (ref != SecretRef::Pin && ref != SecretRef::NotePassword && ref != SecretRef::ErasePassword &&
        ref != SecretRef::KeyChangePassword) {
        return Status::ReferenceNotFound;
    }
    if (!verified(SecretRef::Puk)) {
        return Status::SecurityNotSatisfied;
    }
    m_state.secrets[command.p2].triesLeft = maxTries(ref);
    // The holder of the PUK may now set a new value without knowing the old one.
    m_unblockedForChange.insert(command.p2);
    changed();
    return Status::Ok;
}

}  // namespace devicesim
