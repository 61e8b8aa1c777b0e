// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>

#include "card_application.h"

namespace devicesim {

namespace {

// Compared byte for byte with the SELECT-by-name data; because std::equal with four iterators also
// needs equal lengths, a prefix or a longer name gives FileNotFound.
constexpr std::string_view kApplicationId = "VIREL_PSCH";
constexpr uint8_t kSelectByName = 0x04;
constexpr uint8_t kSelectByFileId = 0x00;
// The two P2 values every SELECT accepts: 0x0C answers with status only, 0x00 asks for control
// parameters as well.
constexpr uint8_t kSelectNoResponse = 0x0C;
constexpr uint8_t kSelectWithFcp = 0x00;
// Upper bound on the bytes one READ BINARY returns, and the default for the odd variant when no Le
// is sent.
constexpr size_t kMaxResponseData = 256;
constexpr uint8_t kOffsetTag = 0x54;
constexpr uint8_t kDataTag = 0x53;
constexpr uint8_t kFcpTag = 0x62;
constexpr uint8_t kFileSizeTag = 0x80;
constexpr uint8_t kDescriptorTag = 0x82;
constexpr uint8_t kFileIdTag = 0x83;
constexpr uint8_t kSecurityTag = 0x86;
// Shares the value 0x80 with kFileSizeTag; the two live in different structures (identification
// data and FCP), so they never clash.
constexpr uint8_t kChipTag = 0x80;
constexpr uint8_t kSerialTag = 0x81;
constexpr uint8_t kSerialNumberData = 0x06;
constexpr uint8_t kChipIdentificationData = 0x00;

// Builds 62 13 followed by size (80 02), descriptor (82 01 01), id (83 02) and security (86 06
// plus attributes); 0x13 = 19 = 4 + 3 + 4 + 2 + 6, so the outer length is right only while
// securityAttributes holds six bytes. The size keeps its low 16 bits: a 300-byte file gives 80 02
// 01 2C.
std::vector<uint8_t> fileControlParameters(const ElementaryFile& file) {
    const size_t size = file.content.size();
    std::vector<uint8_t> fcp{kFcpTag,
                             0x13,
                             kFileSizeTag,
                             0x02,
                             static_cast<uint8_t>(size >> 8),
                             static_cast<uint8_t>(size & 0xFF),
                             kDescriptorTag,
                             0x01,
                             0x01,
                             kFileIdTag,
                             0x02,
                             static_cast<uint8_t>(file.id >> 8),
                             static_cast<uint8_t>(file.id & 0xFF),
                             kSecurityTag,
                             0x06};
    fcp.insert(fcp.end(), file.securityAttributes.begin(), file.securityAttributes.end());
    return fcp;
}

// The offset object `54 02 hi lo` that opens the odd-instruction data field.
std::optional<size_t> readOffset(std::span<const uint8_t> data) {
    if (data.size() < 4 || data[0] != kOffsetTag || data[1] != 0x02) {
        return std::nullopt;
    }
    // For example 54 02 01 0A gives offset 266; bytes after the fourth are not looked at here, so
    // each caller checks the total length itself.
    return static_cast<size_t>(data[2] << 8 | data[3]);
}

// Fields taken from a CREATE FILE template; security stays all zero when the template has no
// six-byte 86 object.
struct FcpFields {
    uint16_t id = 0;
    size_t size = 0;
    std::array<uint8_t, 6> security{};
};

// Walks the inner TLVs one after another. The outer length byte must equal the remaining byte
// count exactly. Unknown tags and known tags with an unexpected length are skipped; a repeated tag
// overwrites the earlier value.
std::optional<FcpFields> parseFcp(std::span<const uint8_t> data) {
    if (data.size() < 2 || data[0] != kFcpTag || data[1] != data.size() - 2) {
        return std::nullopt;
    }
    FcpFields fields;
    bool hasId = false;
    bool hasSize = false;
    for (size_t at = 2; at < data.size();) {
        // Each object must fit, header included, before its value is read; a lone trailing tag
        // byte fails the first test.
        if (at + 2 > data.size() || at + 2 + data[at + 1] > data.size()) {
            return std::nullopt;
        }
        const uint8_t tag = data[at];
        const size_t length = data[at + 1];
        const uint8_t* value = data.data() + at + 2;
        if (tag == kFileSizeTag && length == 2) {
            fields.size = static_cast<size_t>(value[0] << 8 | value[1]);
            hasSize = true;
        } else if (tag == kFileIdTag && length == 2) {
            fields.id = static_cast<uint16_t>(value[0] << 8 | value[1]);
            hasId = true;
        } else if (tag == kSecurityTag && length == fields.security.size()) {
            std::copy(value, value + length, fields.security.begin());
        }
        at += 2 + length;
    }
    // A file needs both an id and a nonzero size, and may not take the master file's id.
    if (!hasId || !hasSize || fields.size == 0 || fields.id == static_cast<uint16_t>(FileId::Master)) {
        return std::nullopt;
    }
    return fields;
}

}  // namespace

// Selecting by name enters the application folder. Selecting by id either returns to the master
// folder or picks a file inside m_folder, so which ids resolve depends on the folder chosen
// earlier. Both kinds of selection clear the current file.
Reply CardApplication::select(const Command& command) {
    if (command.p1 == kSelectByName) {
        if (command.p2 != kSelectNoResponse && command.p2 != kSelectWithFcp) {
            return Status::WrongParameters;
        }
        if (!std::equal(command.data.begin(), command.data.end(), kApplicationId.begin(), kApplicationId.end())) {
            return Status::FileNotFound;
        }
        // A name selection answers with status alone, even when P2 is 0x00.
        m_applicationSelected = true;
        m_folder = Folder::Application;
        m_currentFileId.reset();
        return Status::Ok;
    }
    if (command.p1 != kSelectByFileId || (command.p2 != kSelectNoResponse && command.p2 != kSelectWithFcp)) {
        return Status::WrongParameters;
    }
    if (command.data.size() != 2) {
        return Status::WrongLength;
    }
    const auto id = static_cast<uint16_t>(command.data[0] << 8 | command.data[1]);
    if (id == static_cast<uint16_t>(FileId::Master)) {
        m_applicationSelected = false;
        m_folder = Folder::Master;
        m_currentFileId.reset();
        // The master file gets a fixed nine-byte FCP with a descriptor and its id but no size
        // object.
        return command.p2 == kSelectWithFcp
                   ? Reply({kFcpTag, 0x07, kDescriptorTag, 0x01, 0x38, kFileIdTag, 0x02, 0x3F, 0x00})
                   : Reply(Status::Ok);
    }
    // Only the current folder is searched; a file in the other folder is FileNotFound until that
    // folder is selected.
    const ElementaryFile* file = findFile(m_folder, id);
    if (file == nullptr) {
        return Status::FileNotFound;
    }
    m_currentFileId = id;
    return command.p2 == kSelectWithFcp ? Reply(fileControlParameters(*file)) : Reply(Status::Ok);
}

Reply CardApplication::readBinary(const Command& command) {
    // The offset comes straight from P1 P2, and a set high bit in P1 is refused, so the offset has
    // 15 bits; P1 0x01, P2 0x0A reads from 266. Any Le is ignored.
    if (command.hasData() || (command.p1 & 0x80) != 0) {
        return Status::WrongParameters;
    }
    const ElementaryFile* file = currentFile();
    if (file == nullptr) {
        return Status::NoCurrentFile;
    }
    if (!readAccess(file->id)) {
        return Status::SecurityNotSatisfied;
    }
    const size_t offset = static_cast<size_t>(command.p1 << 8 | command.p2);
    if (offset >= file->content.size()) {
        return Status::WrongOffset;
    }
    // A 300-byte file read at 266 returns 34 bytes; read at 0 it returns the first 256.
    const size_t count = std::min(kMaxResponseData, file->content.size() - offset);
    return Reply(std::vector<uint8_t>(file->content.begin() + offset, file->content.begin() + offset + count));
}

Reply CardApplication::readBinaryOdd(const Command& command) {
    if (command.p1 != 0 || command.p2 != 0) {
        return Status::WrongParameters;
    }
    const auto offset = readOffset(command.data);
    // The data must be exactly the four-byte offset object, with nothing after it.
    if (!offset || command.data.size() != 4) {
        return Status::WrongData;
    }
    const ElementaryFile* file = currentFile();
    if (file == nullptr) {
        return Status::NoCurrentFile;
    }
    if (!readAccess(file->id)) {
        return Status::SecurityNotSatisfied;
    }
    if (*offset >= file->content.size()) {
        return Status::WrongOffset;
    }
    // A trailing Le limits the answer; without one the card gives what is left, up to 256 bytes.
    const size_t wanted = command.le && *command.le != 0 ? *command.le : kMaxResponseData;
    // Le 16 at offset 290 of a 300-byte file returns the 10 bytes that are left.
    const size_t count = std::min(wanted, file->content.size() - *offset);
    return Reply(std::vector<uint8_t>(file->content.begin() + *offset, file->content.begin() + *offset + count));
}

Reply CardApplication::updateBinaryOdd(const Command& command) {
    if (command.p1 != 0 || command.p2 != 0) {
        return Status::WrongParameters;
    }
    const auto offset = readOffset(command.data);
    // Expected data: 54 02 hi lo 53 len value. Seven bytes is the smallest frame that can carry a
    // value byte.
    if (!offset || command.data.size() < 7 || command.data[4] != kDataTag) {
        return Status::WrongData;
    }
    size_t length = command.data[5];
    size_t valueAt = 6;
    // 81 is the two-byte length form for lengths 128 to 255, e.g. 53 81 C8 followed by 200 bytes,
    // with the value starting at 7. Any other length byte from 0x80 up is refused.
    if (length == 0x81) {
        length = command.data[6];
        valueAt = 7;
    } else if (length >= 0x80) {
        return Status::WrongData;
    }
    // The stated length must match the bytes present exactly; a short or padded command is
    // WrongData.
    if (length == 0 || valueAt + length != command.data.size()) {
        return Status::WrongData;
    }
    ElementaryFile* file = currentFile();
    if (file == nullptr) {
        return Status::NoCurrentFile;
    }
    if (!writeAccess(file->id)) {
        return Status::SecurityNotSatisfied;
    }
    if (*offset >= file->content.size()) {
        return Status::WrongOffset;
    }
    // Files never grow. In a 100-byte file, writing 20 bytes at offset 90 fails here and the file
    // is left unchanged.
    if (*offset + length > file->content.size()) {
        return Status::NotEnoughMemory;
    }
    std::copy(command.data.begin() + valueAt, command.data.end(), file->content.begin() + *offset);
    // Reached only after the copy; every earlier return leaves the file as it was.
    changed();
    return Status::Ok;
}

// Needs the admin code. The new file goes into the current folder with the size and security from
// the template and becomes the current file. An id already used in that folder is refused.
Reply CardApplication::createFile(const Command& command) {
    if (command.p1 != 0 || command.p2 != 0) {
        return Status::WrongParameters;
    }
    if (!verified(SecretRef::AdminCode)) {
        return Status::SecurityNotSatisfied;
    }
    const auto fields = parseFcp(command.data);
    if (!fields) {
        return Status::WrongData;
    }
    if (findFile(m_folder, fields->id) != nullptr) {
        return Status::FileExists;
    }
    currentFolderFiles().push_back(makeFile(fields->id, fields->size, fields->security));
    m_currentFileId = fields->id;
    changed();
    return Status::Ok;
}

// P1 0x06 returns the raw serial. P1 0x00 returns 80 len chip 81 len serial, and each length is
// cast to one byte.
Reply CardApplication::getCardData(const Command& command) {
    if (command.hasData() || command.p2 != 0) {
        return Status::WrongParameters;
    }
    if (command.p1 == kSerialNumberData) {
        return Reply(std::vector<uint8_t>(m_state.serial.begin(), m_state.serial.end()));
    }
    if (command.p1 != kChipIdentificationData) {
        return Status::WrongParameters;
    }
    std::vector<uint8_t> identification{kChipTag, static_cast<uint8_t>(m_state.chip.size())};
    identification.insert(identification.end(), m_state.chip.begin(), m_state.chip.end());
    identification.push_back(kSerialTag);
    identification.push_back(static_cast<uint8_t>(m_state.serial.size()));
    identification.insert(identification.end(), m_state.serial.begin(), m_state.serial.end());
    return Reply(identification);
}

}  // namespace devicesim
