// SPDX-License-Identifier: GPL-3.0-or-later
#include "card_state.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace devicesim {

namespace {

// Inclusive bounds on secret lengths for every reference except the admin code. For example, 3
// bytes is refused and 64 bytes is accepted.
constexpr size_t kMinSecretLength = 4;
constexpr size_t kMaxSecretLength = 64;
// The admin code must be exactly this many bytes.
constexpr size_t kAdminCodeLength = 8;
constexpr size_t kTrackingBufferSize = 256;
// The small notepad size is used only when the chip name equals kSmallNotepadChip exactly; every
// other chip name gets the large size.
constexpr size_t kSmallNotepadSize = 12448;
constexpr size_t kLargeNotepadSize = 65280;
constexpr std::string_view kSmallNotepadChip = "ST23L80";
// Must be the first line of a state file; loadState refuses any file that starts otherwise.
constexpr std::string_view kStateMagic = "virel-card-state 1";
// With both thresholds at 4, version 4 gets both the notepad and the tracking buffer. Version 3
// gets only the tracking buffer, and version 5 only the notepad.
constexpr uint16_t kFirstVersionWithNotepad = 4;
constexpr uint16_t kLastVersionWithTrackingBuffer = 4;

const char kHexDigits[] = "0123456789ABCDEF";

// Writes two upper-case digits per byte, so {0x0A, 0xFF} becomes "0AFF". Empty input becomes "-"
// so that the field is still one whitespace-separated word the reader can pick up.
std::string toHex(std::span<const uint8_t> bytes) {
    std::string text;
    text.reserve(bytes.size() * 2);
    for (uint8_t byte : bytes) {
        text.push_back(kHexDigits[byte >> 4]);
        text.push_back(kHexDigits[byte & 0x0F]);
    }
    return text.empty() ? std::string("-") : text;
}

// Inverse of toHex: "-" gives an empty vector and an odd length fails. Each pair is parsed on its
// own, so "0G" fails because from_chars stops after "0" and the end check sees it.
std::optional<std::vector<uint8_t>> fromHex(std::string_view text) {
    if (text == "-") {
        return std::vector<uint8_t>{};
    }
    if (text.size() % 2 != 0) {
        return std::nullopt;
    }
    std::vector<uint8_t> bytes(text.size() / 2);
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Two hex digits can reach at most 0xFF, so the uint8_t target cannot overflow here.
        auto [end, error] = std::from_chars(text.data() + 2 * i, text.data() + 2 * i + 2, bytes[i], 16);
        if (error != std::errc() || end != text.data() + 2 * i + 2) {
            return std::nullopt;
        }
    }
    return bytes;
}

// Every load failure ends up here, so each message carries the file's path.
[[noreturn]] void badState(const std::filesystem::path& path, const std::string& why) {
    throw std::runtime_error("card state " + path.string() + ": " + why);
}

// Reads whitespace-separated fields of one state line.
class LineReader {
public:
    // Keeps references only. It must not outlive the line stream and the path, which in loadState
    // live for one loop iteration.
    LineReader(std::istringstream& line, const std::filesystem::path& path) : m_line(line), m_path(path) {}

    // A failed extraction means the line ran out of fields, which is also what an empty line
    // produces.
    std::string word() {
        std::string field;
        if (!(m_line >> field)) {
            badState(m_path, "line too short");
        }
        return field;
    }
    std::vector<uint8_t> bytes() {
        auto value = fromHex(word());
        if (!value) {
            badState(m_path, "malformed hexadecimal field");
        }
        return *value;
    }
    template <size_t N>
    std::array<uint8_t, N> fixed() {
        auto value = bytes();
        if (value.size() != N) {
            badState(m_path, "field of the wrong size");
        }
        std::array<uint8_t, N> result;
        std::copy(value.begin(), value.end(), result.begin());
        return result;
    }
    // Parses base 16, matching the std::hex that saveState sets. A value too large for unsigned
    // makes from_chars report an error, and the load throws.
    unsigned number() {
        std::string text = word();
        unsigned value = 0;
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
        if (error != std::errc() || end != text.data() + text.size()) {
            badState(m_path, "malformed number");
        }
        return value;
    }

private:
    std::istringstream& m_line;
    const std::filesystem::path& m_path;
};

// Applies the card's own length rule and throws std::invalid_argument on a refused length.
// Otherwise it stores the salted digest with a full retry counter. name is used only in the error
// message.
void addSecret(CardState& state, SecretRef ref, const std::string& value, const char* name) {
    const uint8_t id = static_cast<uint8_t>(ref);
    if (!secretLengthAccepted(id, value.size())) {
        throw std::invalid_argument(std::string("unusable ") + name + " length");
    }
    state.secrets[id] = StoredSecret{secretDigest(state, id, asBytes(value)), maxTries(ref)};
}

// Produces "file <folder> <id> <attributes> <content>", with the id in lower-case hex, for example
// "f140". The hex flag lives on a local stream, so it does not leak.
std::string fileLine(const char* folder, const ElementaryFile& file) {
    std::ostringstream line;
    line << "file " << folder << ' ' << std::hex << file.id << ' ' << toHex(file.securityAttributes) << ' '
         << toHex(file.content);
    return line.str();
}

}  // namespace

// The PUK gets 5 tries, the admin code 15, and every other reference 3.
uint8_t maxTries(SecretRef ref) {
    switch (ref) {
        case SecretRef::Puk:
            return 5;
        case SecretRef::AdminCode:
            return 15;
        default:
            return 3;
    }
}

bool secretLengthAccepted(uint8_t ref, size_t length) {
    if (ref == static_cast<uint8_t>(SecretRef::AdminCode)) {
        return length == kAdminCodeLength;
    }
    return length >= kMinSecretLength && length <= kMaxSecretLength;
}

// HMAC keyed with the card's own salt over the reference byte followed by the value. The same
// value therefore digests differently under two references or on two cards.
Key secretDigest(const CardState& state, uint8_t ref, std::span<const uint8_t> value) {
    std::vector<uint8_t> message{ref};
    message.insert(message.end(), value.begin(), value.end());
    return hmacSha256(state.secretSalt, message);
}

// Keyed with a fixed label and not with any card salt. Every card derives the same key from the
// same pass phrase.
Key passPhraseKey(std::span<const uint8_t> passPhrase) {
    return hmacSha256(asBytes("virel group pass phrase"), passPhrase);
}

// HKDF output of exactly sizeof(Key) bytes, so the copy fills the whole key.
Key transportKeyFor(const AdminCode& adminCode) {
    Bytes material = deriveKeyMaterial(adminCode, {}, asBytes("virel duplicate transport"), sizeof(Key));
    Key key;
    std::copy(material.begin(), material.end(), key.begin());
    return key;
}

size_t notepadSizeFor(const std::string& chip) {
    return chip == kSmallNotepadChip ? kSmallNotepadSize : kLargeNotepadSize;
}

// Content starts as size zero bytes.
ElementaryFile makeFile(uint16_t id, size_t size, std::array<uint8_t, 6> securityAttributes) {
    return ElementaryFile{id, securityAttributes, std::vector<uint8_t>(size, 0)};
}

// The salt has to be drawn before the first addSecret, because secretDigest reads it. The admin
// code is digested straight from options.adminCode, without the length check that addSecret
// applies.
CardState issueCard(const CardOptions& options) {
    CardState state;
    state.serial = options.serial;
    state.chip = options.chip;
    state.protocol = options.protocol;
    state.secretSalt = randomKey();
    addSecret(state, SecretRef::Pin, options.pin, "PIN");
    addSecret(state, SecretRef::Puk, options.puk, "PUK");
    addSecret(state, SecretRef::ErasePassword, options.erasePassword, "erase password");
    addSecret(state, SecretRef::NotePassword, options.notePassword, "notepad password");
    addSecret(state, SecretRef::KeyChangePassword, options.keyChangePassword, "key-change password");
    const uint8_t adminRef = static_cast<uint8_t>(SecretRef::AdminCode);
    state.secrets[adminRef] =
        StoredSecret{secretDigest(state, adminRef, options.adminCode), maxTries(SecretRef::AdminCode)};
    state.dsKey = randomKey();
    for (uint8_t ref : kSharedKeyRefs) {
        state.sharedKeys[ref] = randomKey();
    }
    state.transportKey = transportKeyFor(options.adminCode);

    // Version 0 gets no version file. Otherwise the version is stored big-endian, so 0x0104
    // becomes {0x01, 0x04}.
    if (options.version > 0) {
        ElementaryFile version =
            makeFile(static_cast<uint16_t>(FileId::Version), 2, {0x00, 0xFF, 0xFF, 0x73, 0x73, 0x73});
        version.content = {static_cast<uint8_t>(options.version >> 8), static_cast<uint8_t>(options.version & 0xFF)};
        state.applicationFiles.push_back(version);
    }
    state.applicationFiles.push_back(
        makeFile(static_cast<uint16_t>(FileId::PukMarker), 1, {0x00, 0xFF, 0xFF, 0x07, 0x07, 0x07}));
    if (options.version >= kFirstVersionWithNotepad) {
        state.applicationFiles.push_back(makeFile(static_cast<uint16_t>(FileId::Notepad), notepadSizeFor(options.chip),
                                                  {0x00, 0xFF, 0xFF, 0x05, 0x05, 0x05}));
    }
    if (options.version <= kLastVersionWithTrackingBuffer) {
        ElementaryFile tracking = makeFile(static_cast<uint16_t>(FileId::TrackingBuffer), kTrackingBufferSize,
                                           {0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00});
        // makeFile zero-fills, so the tracking buffer is overwritten with 0x01 afterwards.
        std::fill(tracking.content.begin(), tracking.content.end(), 0x01);
        state.masterFiles.push_back(tracking);
    }
    return state;
}

// Builds the whole text before touching the file. Once std::hex is set on out, it stays set, so
// every later number is written in the base-16 form that loadState's number() reads.
void saveState(const CardState& state, const std::filesystem::path& path) {
    std::ostringstream out;
    out << kStateMagic << '\n';
    out << "serial " << toHex(state.serial) << '\n';
    out << "chip " << toHex(asBytes(state.chip)) << '\n';
    // Any protocol other than T0 is written as t1.
    out << "protocol " << (state.protocol == Protocol::T0 ? "t0" : "t1") << '\n';
    out << "salt " << toHex(state.secretSalt) << '\n';
    for (const auto& [ref, secret] : state.secrets) {
        out << "secret " << std::hex << unsigned(ref) << ' ' << unsigned(secret.triesLeft) << ' '
            << toHex(secret.digest) << '\n';
    }
    out << "ds " << toHex(state.dsKey) << '\n';
    for (const auto& [ref, key] : state.sharedKeys) {
        out << "shared " << std::hex << unsigned(ref) << ' ' << toHex(key) << '\n';
    }
    out << "transport " << toHex(state.transportKey) << '\n';
    out << "policy " << std::hex << unsigned(state.notePolicy) << '\n';
    for (const Group& group : state.groups) {
        out << "group " << toHex(asBytes(group.name)) << ' ' << (group.administrator ? 1 : 0) << ' ' << toHex(group.key)
            << ' ' << toHex(group.passPhraseKey) << '\n';
    }
    if (state.pendingJoin) {
        out << "join " << toHex(state.pendingJoin->nonce) << ' ' << toHex(state.pendingJoin->passPhraseKey) << '\n';
    }
    for (const ElementaryFile& file : state.masterFiles) {
        out << fileLine("mf", file) << '\n';
    }
    for (const ElementaryFile& file : state.applicationFiles) {
        out << fileLine("app", file) << '\n';
    }
    const std::string text = out.str();

    // Write beside the target and rename over it, so a crash leaves either the old or the new card.
    std::string temporary = path.string() + ".XXXXXX";
    // mkstemp replaces the XXXXXX in place and creates the file beside the target. The later
    // rename therefore stays within one directory.
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        throw std::runtime_error("cannot create " + temporary);
    }
    bool ok = fchmod(fd, 0600) == 0;
    size_t written = 0;
    // Loops over partial writes. A return of zero or less stops the loop and marks failure.
    while (ok && written < text.size()) {
        const ssize_t n = write(fd, text.data() + written, text.size() - written);
        ok = n > 0;
        written += ok ? static_cast<size_t>(n) : 0;
    }
    // The data reaches the disk before the rename can make the path point at it.
    ok = ok && fsync(fd) == 0;
    // close runs even after an earlier failure, because it is evaluated before ok.
    ok = (close(fd) == 0) && ok;
    // When !ok, short-circuiting skips the rename. In every failure case the temporary file is
    // removed before throwing.
    if (!ok || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        throw std::runtime_error("cannot write card state " + path.string());
    }
}

// After the magic line, each line is dispatched on its first word, so lines may come in any order.
// A repeated single-value line overwrites the earlier one, secret and shared lines overwrite by
// reference, and group and file lines append. Unknown words and empty lines throw.
CardState loadState(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::string line;
    if (!in || !std::getline(in, line) || line != kStateMagic) {
        badState(path, "not a card state file");
    }
    CardState state;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        LineReader reader(fields, path);
        const std::string kind = reader.word();
        if (kind == "serial") {
            state.serial = reader.fixed<7>();
        } else if (kind == "chip") {
            auto chip = reader.bytes();
            state.chip.assign(chip.begin(), chip.end());
        } else if (kind == "protocol") {
            // Any word other than "t0" reads as T1.
            state.protocol = reader.word() == "t0" ? Protocol::T0 : Protocol::T1;
        } else if (kind == "salt") {
            state.secretSalt = reader.fixed<32>();
        } else if (kind == "secret") {
            const auto ref = static_cast<uint8_t>(reader.number());
            const auto tries = static_cast<uint8_t>(reader.number());
            state.secrets[ref] = StoredSecret{reader.fixed<32>(), tries};
        } else if (kind == "ds") {
            state.dsKey = reader.fixed<32>();
        } else if (kind == "shared") {
            const auto ref = static_cast<uint8_t>(reader.number());
            state.sharedKeys[ref] = reader.fixed<32>();
        } else if (kind == "transport") {
            state.transportKey = reader.fixed<32>();
        } else if (kind == "policy") {
            // Only the NotePassword value selects that policy; every other number falls back to
            // Pin.
            state.notePolicy =
                reader.number() == unsigned(NotePolicy::NotePassword) ? NotePolicy::NotePassword : NotePolicy::Pin;
        } else if (kind == "group") {
            Group group;
            auto name = reader.bytes();
            group.name.assign(name.begin(), name.end());
            // Only the number 1 marks an administrator.
            group.administrator = reader.number() == 1;
            group.key = reader.fixed<32>();
            group.passPhraseKey = reader.fixed<32>();
            state.groups.push_back(group);
        } else if (kind == "join") {
            PendingJoin join;
            join.nonce = reader.fixed<32>();
            join.passPhraseKey = reader.fixed<32>();
            state.pendingJoin = join;
        } else if (kind == "file") {
            const std::string folder = reader.word();
            ElementaryFile file;
            file.id = static_cast<uint16_t>(reader.number());
            file.securityAttributes = reader.fixed<6>();
            file.content = reader.bytes();
            (folder == "mf" ? state.masterFiles : state.applicationFiles).push_back(file);
        } else {
            badState(path, "unknown line " + kind);
        }
    }
    // issueCard stores six secrets, so a state holding any other number of distinct secret
    // references is refused.
    if (state.secrets.size() != 6) {
        badState(path, "secrets missing");
    }
    return state;
}

}  // namespace devicesim
