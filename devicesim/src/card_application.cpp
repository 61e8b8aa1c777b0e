// SPDX-License-Identifier: GPL-3.0-or-later
#include "card_application.h"

#include <algorithm>
#include <utility>

namespace devicesim {

namespace {

// These are the classes the card accepts: the 0x80 bit marks the proprietary ones and 0x10 marks
// chaining.
constexpr uint8_t kIsoClass = 0x00;
constexpr uint8_t kIsoChainingClass = 0x10;
constexpr uint8_t kProprietaryClass = 0x80;

enum Instruction : uint8_t {
    kSelect = 0xA4,
    kReadBinary = 0xB0,
    kReadBinaryOdd = 0xB1,
    kUpdateBinaryOdd = 0xD7,
    kCreateFile = 0xE0,
    kVerify = 0x20,
    kChangeReferenceData = 0x24,
    kResetRetryCounter = 0x2C,
    kGetChallenge = 0x84,
    kManageSecurityEnvironment = 0x22,
    kPerformSecurityOperation = 0x2A,
    kGetCardData = 0xFE,
    kInitCipher = 0x36,
    kGroup = 0x3A,
    kGroupExchange = 0x3C,
    kMaintenance = 0x38,
    kNotePolicy = 0x32,
    kDuplicateData = 0x34,
};

}  // namespace

CardApplication::CardApplication(CardState state) : m_state(std::move(state)) {}

CardApplication::~CardApplication() = default;

// Returns the flag and clears it in one step, so a caller sees each change only once.
bool CardApplication::takeChanged() { return std::exchange(m_changed, false); }

// Only session state is cleared; the stored content in m_state and the change flag are left alone.
void CardApplication::reset() {
    m_verified.clear();
    m_unblockedForChange.clear();
    m_applicationSelected = false;
    m_folder = Folder::Master;
    m_currentFileId.reset();
    m_environmentKeyRef.reset();
    m_selectedGroup.reset();
    m_cipherSession.reset();
    m_groupListPosition.reset();
    m_export.reset();
    m_import.reset();
}

// Each multi-command transfer state survives only while the next command continues it; any other
// command drops it before dispatch. The duplication transfers match on instruction and P1 alone,
// so both proprietary classes keep them. The group list is kept only for class 90 with the group
// instruction.
Reply CardApplication::process(const Command& command) {
    // A transfer in progress belongs to an unbroken run of its own command.
    if (!(command.cla == kProprietaryChainingClass && command.ins == kGroup)) {
        m_groupListPosition.reset();
    }
    if (!(command.ins == kDuplicateData && command.p1 == kDuplicateRead)) {
        m_export.reset();
    }
    if (!(command.ins == kDuplicateData && command.p1 == kDuplicateWrite)) {
        m_import.reset();
    }
    return dispatch(command);
}

Reply CardApplication::dispatch(const Command& command) {
    // Proprietary-class commands need the application selected unless they are the card-data read.
    // ISO-class commands need it only for the security environment and the security operation. For
    // example, 80 FE is answered before selection, while 00 22 or 80 36 get 69 85.
    const bool needsApplication = (command.cla & 0x80) != 0 ? command.ins != kGetCardData
                                                            : (command.ins == kManageSecurityEnvironment ||
                                                               command.ins == kPerformSecurityOperation);
    // The gate covers only the four known classes; any other class goes to the switch, whose
    // default answers ClassNotSupported.
    if (needsApplication && !m_applicationSelected &&
        (command.cla == kIsoClass || command.cla == kIsoChainingClass || command.cla == kProprietaryClass ||
         command.cla == kProprietaryChainingClass)) {
        return Status::ConditionsNotSatisfied;
    }
    switch (command.cla) {
        case kIsoClass:
            switch (command.ins) {
                case kSelect:
                    return select(command);
                case kReadBinary:
                    return readBinary(command);
                case kReadBinaryOdd:
                    return readBinaryOdd(command);
                case kUpdateBinaryOdd:
                    return updateBinaryOdd(command);
                case kCreateFile:
                    return createFile(command);
                case kVerify:
                    return verify(command);
                case kChangeReferenceData:
                    return changeReferenceData(command);
                case kResetRetryCounter:
                    return resetRetryCounter(command);
                case kGetChallenge:
                    return getChallenge(command);
                case kManageSecurityEnvironment:
                    return manageSecurityEnvironment(command);
                case kPerformSecurityOperation:
                    return performSecurityOperation(command);
                default:
                    return Status::InstructionNotSupported;
            }
        // In the ISO chaining class only the security operation is accepted.
        case kIsoChainingClass:
            return command.ins == kPerformSecurityOperation ? performSecurityOperation(command)
                                                            : Reply(Status::ClassNotSupported);
        case kProprietaryClass:
            switch (command.ins) {
                case kGetCardData:
                    return getCardData(command);
                case kInitCipher:
                    return initCipher(command);
                case kGroup:
                    return groupCommand(command);
                case kGroupExchange:
                    return groupExchange(command);
                case kMaintenance:
                    return maintenance(command);
                case kNotePolicy:
                    return notePolicy(command);
                case kDuplicateData:
                    return duplicateData(command);
                default:
                    return Status::InstructionNotSupported;
            }
        case kProprietaryChainingClass:
            switch (command.ins) {
                case kGroup:
                    return listGroups(command);
                case kDuplicateData:
                    return duplicateData(command);
                default:
                    return Status::InstructionNotSupported;
            }
        default:
            return Status::ClassNotSupported;
    }
}

// Reads the first application-folder version file that has at least two bytes, as a big-endian
// number: content 00 12 gives 18. With no such file the result is 0.
uint16_t CardApplication::version() const {
    for (const ElementaryFile& file : m_state.applicationFiles) {
        if (file.id == static_cast<uint16_t>(FileId::Version) && file.content.size() >= 2) {
            return static_cast<uint16_t>(file.content[0] << 8 | file.content[1]);
        }
    }
    return 0;
}

bool CardApplication::verified(SecretRef ref) const { return m_verified.contains(static_cast<uint8_t>(ref)); }

// The note-password policy applies only from version 6 on; before that, or under any other policy,
// the PIN guards the notepad. For example, version 5 with the note-password policy still asks for
// the PIN.
bool CardApplication::notepadAccess() const {
    constexpr uint16_t kFirstVersionWithPolicy = 6;
    if (version() >= kFirstVersionWithPolicy && m_state.notePolicy == NotePolicy::NotePassword) {
        return verified(SecretRef::NotePassword);
    }
    return verified(SecretRef::Pin);
}

// Only the notepad is read-protected; every other file can be read.
bool CardApplication::readAccess(uint16_t fileId) const {
    return fileId != static_cast<uint16_t>(FileId::Notepad) || notepadAccess();
}

// Any id not named here, including ids outside the enum, needs the admin code. The tracking buffer
// can be written without any verification.
bool CardApplication::writeAccess(uint16_t fileId) const {
    switch (static_cast<FileId>(fileId)) {
        case FileId::Notepad:
            return notepadAccess();
        case FileId::PukMarker:
            return verified(SecretRef::Puk);
        case FileId::TrackingBuffer:
            return true;
        default:
            return verified(SecretRef::AdminCode);
    }
}

// Returns a reference into m_state, so changes made through it are part of the stored card.
std::vector<ElementaryFile>& CardApplication::currentFolderFiles() {
    return m_folder == Folder::Master ? m_state.masterFiles : m_state.applicationFiles;
}

// Returns the first file with that id, or null. The pointer points into the vector and stays
// usable only until that vector changes size.
ElementaryFile* CardApplication::findFile(Folder folder, uint16_t id) {
    auto& files = folder == Folder::Master ? m_state.masterFiles : m_state.applicationFiles;
    auto found = std::find_if(files.begin(), files.end(), [id](const ElementaryFile& file) { return file.id == id; });
    return found == files.end() ? nullptr : &*found;
}

// Null when nothing is selected or when the selected id is no longer in the current folder.
ElementaryFile* CardApplication::currentFile() {
    return m_currentFileId ? findFile(m_folder, *m_currentFileId) : nullptr;
}

// The name comparison is exact and case-sensitive; the first match wins, and the result is null
// when none matches.
Group* CardApplication::findGroup(const std::string& name) {
    auto found = std::find_if(m_state.groups.begin(), m_state.groups.end(),
                              [&name](const Group& group) { return group.name == name; });
    return found == m_state.groups.end() ? nullptr : &*found;
}

}  // namespace devicesim
