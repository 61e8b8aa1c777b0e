// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>

#include "card_application.h"

namespace devicesim {

namespace {

constexpr uint8_t kRegenerateDsKey = 0xFF;
constexpr uint8_t kWipe = 0x00;
constexpr uint8_t kClearNotepad = 0x02;
constexpr uint8_t kReadPolicy = 0x01;
constexpr uint8_t kSwitchPolicy = 0x02;
constexpr uint16_t kFirstVersionWithClearNotepad = 5;
constexpr uint16_t kFirstVersionWithPolicy = 6;
constexpr uint16_t kFirstVersionWithDsRegeneration = 18;
// Size of each slice of the sealed export handed out per read.
constexpr size_t kPortionSize = 240;
// Ceiling for the collected import; a chunk that would pass it discards everything gathered so
// far.
constexpr size_t kMaxImportSize = 16 * 1024;
constexpr uint8_t kDuplicateFormat = 0x01;
// Associated data for seal and open, so the sealed blob opens only in this duplicate context.
constexpr std::string_view kDuplicateContext = "virel duplicate 1";

void append(Bytes& out, std::span<const uint8_t> bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }

// Reads the exported content field by field; any shortfall or excess marks it damaged.
class ContentReader {
public:
    explicit ContentReader(std::span<const uint8_t> bytes) : m_bytes(bytes) {}
    bool byte(uint8_t& value) {
        if (m_at >= m_bytes.size()) {
            return false;
        }
        value = m_bytes[m_at++];
        return true;
    }
    bool key(Key& value) {
        // m_at never passes the size, so this subtraction cannot wrap.
        if (m_bytes.size() - m_at < value.size()) {
            return false;
        }
        std::copy_n(m_bytes.begin() + m_at, value.size(), value.begin());
        m_at += value.size();
        return true;
    }
    bool text(std::string& value, size_t length) {
        if (m_bytes.size() - m_at < length) {
            return false;
        }
        value.assign(m_bytes.begin() + m_at, m_bytes.begin() + m_at + length);
        m_at += length;
        return true;
    }
    bool atEnd() const { return m_at == m_bytes.size(); }

private:
    std::span<const uint8_t> m_bytes;
    size_t m_at = 0;
};

// Layout: 01, DS key, then each shared key as ref plus 32 bytes in ascending ref order, policy,
// group count, and per group name length, name, admin flag, key and pass-phrase key. Counts and
// name lengths are single bytes. The pending join is not included.
Bytes exportContent(const CardState& state) {
    Bytes content{kDuplicateFormat};
    append(content, state.dsKey);
    for (const auto& [ref, key] : state.sharedKeys) {
        content.push_back(ref);
        append(content, key);
    }
    content.push_back(static_cast<uint8_t>(state.notePolicy));
    content.push_back(static_cast<uint8_t>(state.groups.size()));
    for (const Group& group : state.groups) {
        content.push_back(static_cast<uint8_t>(group.name.size()));
        append(content, asBytes(group.name));
        content.push_back(group.administrator ? 1 : 0);
        append(content, group.key);
        append(content, group.passPhraseKey);
    }
    return content;
}

// Parses into locals and writes state only when the whole content is consumed. A repeated ref
// leaves the map short and is refused; an admin byte other than 1 reads as member.
bool importContent(std::span<const uint8_t> content, CardState& state) {
    ContentReader reader(content);
    uint8_t format = 0;
    Key dsKey;
    std::map<uint8_t, Key> sharedKeys;
    if (!reader.byte(format) || format != kDuplicateFormat || !reader.key(dsKey)) {
        return false;
    }
    for (size_t i = 0; i < kSharedKeyRefs.size(); ++i) {
        uint8_t ref = 0;
        Key key;
        if (!reader.byte(ref) || !reader.key(key) ||
            std::find(kSharedKeyRefs.begin(), kSharedKeyRefs.end(), ref) == kSharedKeyRefs.end()) {
            return false;
        }
        sharedKeys[ref] = key;
    }
    uint8_t policy = 0;
    uint8_t groupCount = 0;
    if (!reader.byte(policy) || !reader.byte(groupCount) || sharedKeys.size() != kSharedKeyRefs.size() ||
        (policy != static_cast<uint8_t>(NotePolicy::Pin) && policy != static_cast<uint8_t>(NotePolicy::NotePassword))) {
        return false;
    }
    std::vector<Group> groups(groupCount);
    for (Group& group : groups) {
        uint8_t nameLength = 0;
        uint8_t administrator = 0;
        if (!reader.byte(nameLength) || nameLength == 0 || !reader.text(group.name, nameLength) ||
            !reader.byte(administrator) || !reader.key(group.key) || !reader.key(group.passPhraseKey)) {
            return false;
        }
        group.administrator = administrator == 1;
    }
    if (!reader.atEnd()) {
        return false;
    }
    state.dsKey = dsKey;
    state.sharedKeys = sharedKeys;
    state.notePolicy = static_cast<NotePolicy>(policy);
    state.groups = std::move(groups);
    return true;
}

}  // namespace

// Replaces every key with a fresh random one, clears groups, the pending join and the selection,
// resets the policy to Pin and zeroes the notepad in place. Stored secrets and their counters are
// left as they are.
void CardApplication::eraseUserContent() {
    m_state.dsKey = randomKey();
    for (uint8_t ref : kSharedKeyRefs) {
        m_state.sharedKeys[ref] = randomKey();
    }
    m_state.groups.clear();
    m_state.pendingJoin.reset();
    m_state.notePolicy = NotePolicy::Pin;
    if (ElementaryFile* notepad = findFile(Folder::Application, static_cast<uint16_t>(FileId::Notepad))) {
        std::fill(notepad->content.begin(), notepad->content.end(), 0);
    }
    m_selectedGroup.reset();
    endCipherSession();
    changed();
}

// P1 0xFF regenerates the DS key (version 18 and up, PUK). 0x00 wipes (erase password or PUK).
// 0x02 clears the notepad (version 5 and up, notepad access or erase password).
Reply CardApplication::maintenance(const Command& command) {
    if (command.p2 != 0 || command.hasData()) {
        return Status::WrongParameters;
    }
    switch (command.p1) {
        case kRegenerateDsKey:
            if (version() < kFirstVersionWithDsRegeneration) {
                return Status::FunctionNotSupported;
            }
            if (!verified(SecretRef::Puk)) {
                return Status::SecurityNotSatisfied;
            }
            m_state.dsKey = randomKey();
            endCipherSession();
            changed();
            return Status::Ok;
        case kWipe:
            if (!verified(SecretRef::ErasePassword) && !verified(SecretRef::Puk)) {
                return Status::SecurityNotSatisfied;
            }
            eraseUserContent();
            return Status::Ok;
        case kClearNotepad: {
            if (version() < kFirstVersionWithClearNotepad) {
                return Status::FunctionNotSupported;
            }
            if (!notepadAccess() && !verified(SecretRef::ErasePassword)) {
                return Status::SecurityNotSatisfied;
            }
            ElementaryFile* notepad = findFile(Folder::Application, static_cast<uint16_t>(FileId::Notepad));
            if (notepad == nullptr) {
                return Status::FileNotFound;
            }
            std::fill(notepad->content.begin(), notepad->content.end(), 0);
            changed();
            return Status::Ok;
        }
        default:
            return Status::WrongParameters;
    }
}

Reply CardApplication::notePolicy(const Command& command) {
    // Checked before the parameters, so cards below version 6 give InstructionNotSupported for any
    // P1.
    if (version() < kFirstVersionWithPolicy) {
        return Status::InstructionNotSupported;
    }
    if (command.p2 != 0 || command.hasData()) {
        return Status::WrongParameters;
    }
    if (command.p1 == kReadPolicy) {
        return Reply(Bytes{static_cast<uint8_t>(m_state.notePolicy)});
    }
    if (command.p1 != kSwitchPolicy) {
        return Status::WrongParameters;
    }
    if (!verified(SecretRef::Puk)) {
        return Status::SecurityNotSatisfied;
    }
    m_state.notePolicy = m_state.notePolicy == NotePolicy::Pin ? NotePolicy::NotePassword : NotePolicy::Pin;
    changed();
    return Status::Ok;
}

Reply CardApplication::duplicateData(const Command& command) {
    // Read needs the chaining class and no data. A chained write carries a chunk; an unchained
    // write with no data closes the import. A chained write without data is refused.
    const bool chained = command.cla == kProprietaryChainingClass;
    if (command.p2 != 0 || (command.p1 != kDuplicateRead && command.p1 != kDuplicateWrite) ||
        (command.p1 == kDuplicateRead && (!chained || command.hasData())) ||
        (command.p1 == kDuplicateWrite && chained != command.hasData())) {
        return Status::WrongParameters;
    }
    if (!verified(SecretRef::Puk)) {
        return Status::SecurityNotSatisfied;
    }
    if (command.p1 == kDuplicateRead) {
        return readDuplicateData();
    }
    return chained ? writeDuplicateData(command) : closeDuplicateImport();
}

// The first read seals the whole export once, and later reads hand out 240-byte slices. A 500-byte
// blob yields 240, 240, 20 and then 0 bytes; the empty read drops the blob, so the next read seals
// afresh.
Reply CardApplication::readDuplicateData() {
    if (!m_export) {
        Bytes content = exportContent(m_state);
        m_export = seal(m_state.transportKey, content, asBytes(kDuplicateContext));
        std::fill(content.begin(), content.end(), 0);
        m_exportPosition = 0;
    }
    const size_t count = std::min(kPortionSize, m_export->size() - m_exportPosition);
    Bytes portion(m_export->begin() + m_exportPosition, m_export->begin() + m_exportPosition + count);
    m_exportPosition += count;
    if (count == 0) {
        m_export.reset();
    }
    return Reply(portion);
}

Reply CardApplication::writeDuplicateData(const Command& command) {
    if (!m_import) {
        m_import.emplace();
    }
    // Gathered chunks stay in memory until the close command or this overflow.
    if (m_import->size() + command.data.size() > kMaxImportSize) {
        m_import.reset();
        return Status::NotEnoughMemory;
    }
    append(*m_import, command.data);
    return Status::Ok;
}

Reply CardApplication::closeDuplicateImport() {
    std::optional<Bytes> content;
    // Closing with no chunks gathered leaves content empty and answers WrongData.
    if (m_import) {
        content = open(m_state.transportKey, *m_import, asBytes(kDuplicateContext));
    }
    // The import buffer is dropped whether or not opening and parsing succeed.
    m_import.reset();
    if (!content || !importContent(*content, m_state)) {
        return Status::WrongData;
    }
    std::fill(content->begin(), content->end(), 0);
    m_selectedGroup.reset();
    endCipherSession();
    changed();
    return Status::Ok;
}

}  // namespace devicesim
