// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>

#include "card_application.h"

namespace devicesim {

namespace {

constexpr size_t kMaxGroups = 16;
// Each listing record is a 64-byte name plus one role byte, 65 bytes, so a portion holds 256 / 65
// = 3 records (195 bytes).
constexpr size_t kFieldSize = 64;
constexpr size_t kRecordSize = kFieldSize + 1;
constexpr size_t kRecordsPerPortion = 256 / kRecordSize;
// Cards below version 3 expect P1 0x05 for the listing; later ones expect 0x06.
constexpr uint16_t kFirstVersionWithNewListing = 3;
constexpr uint8_t kListOld = 0x05;
constexpr uint8_t kListNew = 0x06;
constexpr uint8_t kAdministrator = 0x01;
constexpr uint8_t kMember = 0x00;

// P1 values of the group command. Delete and select carry only a name field; the others carry a
// second field.
enum GroupOperation : uint8_t { kCreate = 1, kDelete = 2, kRename = 3, kSelectGroup = 4, kChangePassPhrase = 5 };
enum ExchangeOperation : uint8_t { kRequest = 1, kInvitation = 2, kAccept = 3 };

constexpr uint8_t kRequestFormat = 0x01;
// A join request is the format byte plus a 32-byte nonce, 33 bytes. An invitation is 32 masked key
// bytes plus a four-byte tag, 36 bytes.
constexpr size_t kRequestSize = 1 + sizeof(Key);
constexpr size_t kInvitationTagSize = 4;
constexpr size_t kInvitationSize = sizeof(Key) + kInvitationTagSize;

// A NUL-padded 64-byte field: the text before the first NUL.
std::string fieldText(std::span<const uint8_t> field) {
    const auto end = std::find(field.begin(), field.end(), uint8_t{0});
    return std::string(field.begin(), end);
}

std::span<const uint8_t> field(const Command& command, size_t index) {
    // subspan needs the data to cover the field; groupCommand checks the exact length before any
    // call.
    return std::span<const uint8_t>(command.data).subspan(index * kFieldSize, kFieldSize);
}

struct WrappingKeys {
    Key encryption{};
    Key authentication{};
};

// The invitation is bound to one request (its nonce) and to the group pass phrase.
WrappingKeys wrappingKeys(const Key& requestNonce, const Key& phraseKey) {
    // HKDF uses the pass-phrase key as secret, the request nonce as salt and a fixed info string.
    // Of the 64 bytes produced, the first 32 encrypt and the last 32 authenticate.
    const Bytes material =
        deriveKeyMaterial(phraseKey, requestNonce, asBytes("virel group invitation"), 2 * sizeof(Key));
    WrappingKeys keys;
    std::copy_n(material.begin(), sizeof(Key), keys.encryption.begin());
    std::copy_n(material.begin() + sizeof(Key), sizeof(Key), keys.authentication.begin());
    return keys;
}

// Deterministic authenticated wrap in 36 bytes: the tag of the key doubles as the pad's nonce, so two
// invitations for one request never share a pad.
Bytes wrapGroupKey(const Key& groupKey, const WrappingKeys& keys) {
    // tag = HMAC(auth, groupKey) and pad = HMAC(enc, first four tag bytes); the result is groupKey
    // XOR pad followed by those four bytes. The same group key and keys always give the same
    // invitation.
    const Key tag = hmacSha256(keys.authentication, groupKey);
    const Key pad = hmacSha256(keys.encryption, std::span<const uint8_t>(tag.data(), kInvitationTagSize));
    Bytes invitation(sizeof(Key));
    for (size_t i = 0; i < sizeof(Key); ++i) {
        invitation[i] = groupKey[i] ^ pad[i];
    }
    invitation.insert(invitation.end(), tag.begin(), tag.begin() + kInvitationTagSize);
    return invitation;
}

// Expects at least 36 bytes; acceptInvitation checks this first. The pad is rebuilt from the
// carried tag, the key is unmasked, and its recomputed tag must match in the first four bytes. A
// wrong nonce or phrase yields a different key and, almost always, a mismatch.
std::optional<Key> unwrapGroupKey(std::span<const uint8_t> invitation, const WrappingKeys& keys) {
    const auto tag = invitation.subspan(sizeof(Key), kInvitationTagSize);
    const Key pad = hmacSha256(keys.encryption, tag);
    Key groupKey;
    for (size_t i = 0; i < sizeof(Key); ++i) {
        groupKey[i] = invitation[i] ^ pad[i];
    }
    const Key expected = hmacSha256(keys.authentication, groupKey);
    if (!constantTimeEqual(std::span<const uint8_t>(expected.data(), kInvitationTagSize), tag)) {
        return std::nullopt;
    }
    return groupKey;
}

}  // namespace

Reply CardApplication::groupCommand(const Command& command) {
    // Worked out before P1 is validated; an invalid P1 is refused on the next line either way.
    // Create, for example, needs exactly 128 bytes.
    const size_t fields = command.p1 == kDelete || command.p1 == kSelectGroup ? 1 : 2;
    if (command.p1 < kCreate || command.p1 > kChangePassPhrase || command.p2 != 0) {
        return Status::WrongParameters;
    }
    if (command.data.size() != fields * kFieldSize) {
        return Status::WrongLength;
    }
    if (!verified(SecretRef::Pin)) {
        return Status::SecurityNotSatisfied;
    }
    const std::string name = fieldText(field(command, 0));
    if (name.empty()) {
        return Status::WrongData;
    }
    Group* group = findGroup(name);
    if (command.p1 == kCreate) {
        if (group != nullptr) {
            return Status::ReferenceInUse;
        }
        if (m_state.groups.size() >= kMaxGroups) {
            return Status::NotEnoughMemory;
        }
        // The creator becomes administrator with a fresh random group key. Only the name must be
        // non-empty, so the pass phrase may be empty.
        m_state.groups.push_back(Group{name, true, randomKey(), passPhraseKey(asBytes(fieldText(field(command, 1))))});
        changed();
        return Status::Ok;
    }
    if (group == nullptr) {
        return Status::ReferenceNotFound;
    }
    switch (command.p1) {
        case kDelete:
            if (m_selectedGroup == name) {
                m_selectedGroup.reset();
                endCipherSession();
            }
            // The index is recovered from the pointer into the vector. That pointer is not used
            // after the erase.
            m_state.groups.erase(m_state.groups.begin() + (group - m_state.groups.data()));
            break;
        case kRename: {
            const std::string newName = fieldText(field(command, 1));
            if (newName.empty()) {
                return Status::WrongData;
            }
            // Renaming a group to its own name finds that group and is refused as ReferenceInUse.
            if (findGroup(newName) != nullptr) {
                return Status::ReferenceInUse;
            }
            group->name = newName;
            if (m_selectedGroup == name) {
                m_selectedGroup = newName;
            }
            break;
        }
        // Selection changes no m_state, so it returns before changed(). Any cipher session is
        // ended so that the next one starts for the new group.
        case kSelectGroup:
            m_selectedGroup = name;
            endCipherSession();
            return Status::Ok;
        case kChangePassPhrase:
            // Only a group created on this card, not one joined by invitation, may change its pass
            // phrase.
            if (!group->administrator) {
                return Status::ConditionsNotSatisfied;
            }
            group->passPhraseKey = passPhraseKey(asBytes(fieldText(field(command, 1))));
            break;
    }
    changed();
    return Status::Ok;
}

// Resumes from m_groupListPosition, three records per call. With 7 groups the calls return groups
// 0–2, 3–5, 6 and then an empty portion, which resets the position.
Reply CardApplication::listGroups(const Command& command) {
    const uint8_t expected = version() < kFirstVersionWithNewListing ? kListOld : kListNew;
    if (command.p1 != expected || command.p2 != 0 || command.hasData()) {
        return Status::WrongParameters;
    }
    if (!verified(SecretRef::Pin)) {
        return Status::SecurityNotSatisfied;
    }
    const size_t from = m_groupListPosition.value_or(0);
    const size_t to = std::min(m_state.groups.size(), from + kRecordsPerPortion);
    Bytes portion;
    for (size_t i = from; i < to; ++i) {
        const Group& group = m_state.groups[i];
        Bytes record(kRecordSize, 0);
        std::copy(group.name.begin(), group.name.end(), record.begin());
        record[kFieldSize] = group.administrator ? kAdministrator : kMember;
        portion.insert(portion.end(), record.begin(), record.end());
    }
    // The empty portion ends the listing; the next one starts over.
    m_groupListPosition = portion.empty() ? std::nullopt : std::optional<size_t>(to);
    return Reply(portion);
}

// P1 1 makes a request on the joining card, 2 makes an invitation on the administrator's card, and
// 3 accepts it on the joining card. All three need the PIN.
Reply CardApplication::groupExchange(const Command& command) {
    if (command.p2 != 0) {
        return Status::WrongParameters;
    }
    if (command.p1 != kRequest && command.p1 != kInvitation && command.p1 != kAccept) {
        return Status::WrongParameters;
    }
    if (!command.hasData()) {
        return Status::WrongLength;
    }
    if (!verified(SecretRef::Pin)) {
        return Status::SecurityNotSatisfied;
    }
    switch (command.p1) {
        case kRequest:
            return createRequest(command);
        case kInvitation:
            return createInvitation(command);
        default:
            return acceptInvitation(command);
    }
}

Reply CardApplication::createRequest(const Command& command) {
    if (command.data.size() != kFieldSize) {
        return Status::WrongLength;
    }
    const std::string passPhrase = fieldText(command.data);
    if (passPhrase.empty()) {
        return Status::WrongData;
    }
    // One pending join at a time; it is kept until accepted, so a restore days later still finds it.
    PendingJoin join{randomKey(), passPhraseKey(asBytes(passPhrase))};
    // A new request replaces any earlier pending join, so an invitation made for the old nonce no
    // longer unwraps.
    m_state.pendingJoin = join;
    changed();
    // The reply, 01 followed by the nonce, is exactly the 33-byte input createInvitation accepts.
    Bytes request{kRequestFormat};
    request.insert(request.end(), join.nonce.begin(), join.nonce.end());
    return Reply(request);
}

Reply CardApplication::createInvitation(const Command& command) {
    if (command.data.size() != kRequestSize || command.data[0] != kRequestFormat) {
        return Status::WrongData;
    }
    // The invitation is for whichever group is selected; it is wrapped with the request's nonce
    // and that group's stored pass-phrase key.
    Group* group = m_selectedGroup ? findGroup(*m_selectedGroup) : nullptr;
    if (group == nullptr) {
        return Status::ReferenceNotFound;
    }
    if (!group->administrator) {
        return Status::ConditionsNotSatisfied;
    }
    Key nonce;
    std::copy(command.data.begin() + 1, command.data.end(), nonce.begin());
    return Reply(wrapGroupKey(group->key, wrappingKeys(nonce, group->passPhraseKey)));
}

Reply CardApplication::acceptInvitation(const Command& command) {
    // Layout: invitation, then a 64-byte name, then a 64-byte pass phrase (164 bytes in all). More
    // than 128 bytes guarantees a non-empty invitation part.
    if (command.data.size() <= 2 * kFieldSize) {
        return Status::WrongLength;
    }
    const size_t invitationSize = command.data.size() - 2 * kFieldSize;
    const std::span<const uint8_t> invitation(command.data.data(), invitationSize);
    const std::span<const uint8_t> fields = std::span<const uint8_t>(command.data).subspan(invitationSize);
    const std::string name = fieldText(fields.subspan(0, kFieldSize));
    const std::string passPhrase = fieldText(fields.subspan(kFieldSize, kFieldSize));
    if (invitationSize != kInvitationSize || name.empty()) {
        return Status::WrongData;
    }
    if (findGroup(name) != nullptr) {
        return Status::ReferenceInUse;
    }
    if (m_state.groups.size() >= kMaxGroups) {
        return Status::NotEnoughMemory;
    }
    if (!m_state.pendingJoin) {
        return Status::ConditionsNotSatisfied;
    }
    const Key phraseKey = passPhraseKey(asBytes(passPhrase));
    // The phrase must match the one given with the request before any unwrapping is tried.
    if (!constantTimeEqual(phraseKey, m_state.pendingJoin->passPhraseKey)) {
        return Status::VerificationFailed;
    }
    const auto groupKey = unwrapGroupKey(invitation, wrappingKeys(m_state.pendingJoin->nonce, phraseKey));
    if (!groupKey) {
        return Status::VerificationFailed;
    }
    // The group is joined as a member. Clearing the pending join means one request admits only one
    // group.
    m_state.groups.push_back(Group{name, false, *groupKey, phraseKey});
    m_state.pendingJoin.reset();
    changed();
    return Status::Ok;
}

}  // namespace devicesim
