// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "crypto.h"
#include "devicesim/card_options.h"

namespace devicesim {

// Reference numbers of the secrets the card checks (P2 of VERIFY and its kin).
enum class SecretRef : uint8_t {
    KeyChangePassword = 0x03,
    Pin = 0x05,
    Puk = 0x07,
    ErasePassword = 0x09,
    NotePassword = 0x11,
    AdminCode = 0x73,
};

// Key references that CHANGE REFERENCE DATA replaces as 32-byte values; 0D is the TT key.
constexpr std::array<uint8_t, 4> kSharedKeyRefs{0x0D, 0x1D, 0x0F, 0x15};
constexpr uint8_t kTtKeyRef = 0x0D;

enum class FileId : uint16_t {
    Master = 0x3F00,
    Version = 0xF140,
    PukMarker = 0xF141,
    TrackingBuffer = 0xF190,
    Notepad = 0xF210,
};

enum class NotePolicy : uint8_t { Pin = 0x05, NotePassword = 0x11 };

struct StoredSecret {
    Key digest{};  // salted MAC of the value: the card only ever compares
    uint8_t triesLeft = 0;
};

struct ElementaryFile {
    uint16_t id = 0;
    std::array<uint8_t, 6> securityAttributes{};
    std::vector<uint8_t> content;
};

struct Group {
    std::string name;
    bool administrator = false;
    Key key{};
    Key passPhraseKey{};  // derived from the group pass phrase; the phrase itself is not kept
};

struct PendingJoin {
    Key nonce{};
    Key passPhraseKey{};
};

struct CardState {
    SerialNumber serial{};
    std::string chip;
    Protocol protocol = Protocol::T1;
    Key secretSalt{};
    std::map<uint8_t, StoredSecret> secrets;
    Key dsKey{};
    std::map<uint8_t, Key> sharedKeys;
    Key transportKey{};
    NotePolicy notePolicy = NotePolicy::Pin;
    std::vector<Group> groups;
    std::optional<PendingJoin> pendingJoin;
    std::vector<ElementaryFile> masterFiles;
    std::vector<ElementaryFile> applicationFiles;
};

uint8_t maxTries(SecretRef ref);
// The card's length rule for a secret value: 6700 when it fails.
bool secretLengthAccepted(uint8_t ref, size_t length);
Key secretDigest(const CardState& state, uint8_t ref, std::span<const uint8_t> value);
Key passPhraseKey(std::span<const uint8_t> passPhrase);
// The key that protects duplicate data in transit; every card issued with the same access code shares it.
Key transportKeyFor(const AdminCode& adminCode);
size_t notepadSizeFor(const std::string& chip);
ElementaryFile makeFile(uint16_t id, size_t size, std::array<uint8_t, 6> securityAttributes);

// A new card as issued: fresh keys, full retry counters, the files of its version. Throws
// std::invalid_argument on a secret the card itself would refuse.
CardState issueCard(const CardOptions& options);

void saveState(const CardState& state, const std::filesystem::path& path);
CardState loadState(const std::filesystem::path& path);

}  // namespace devicesim
