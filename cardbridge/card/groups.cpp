// SPDX-License-Identifier: GPL-3.0-or-later
// Groups on the device: the list, create/rename/re-key/delete, and the request, invitation and
// acceptance exchange by which another device joins. The device does all key work; the library moves
// names and opaque bytes.

#include <algorithm>
#include <cstring>

#include "card_commands.h"
#include "card_session.h"
#include "hex_text.h"
#include "lib_result.h"
#include "text_args.h"

namespace {

using namespace virel::card;

constexpr size_t MaxGroupText = NameFieldSize - 1;  // the device needs a NUL in each name field
// One name field plus the attribute byte after it; appendGroupEntry reads that byte at
// record[NameFieldSize].
constexpr size_t GroupRecordSize = NameFieldSize + 1;
// Bound on the whole entry area that GetGroupList hands back. Every appended entry is checked
// against it, so a list that keeps growing ends in GroupListMalformed instead of unbounded memory.
constexpr size_t GroupListCapacity = 4160;
// Checked on the decoded invitation before any reader is selected.
constexpr size_t MaxInvitation = 127;

// Names and pass phrases share this check: at least one character and at most MaxGroupText, so the
// device still has room for its NUL.
bool groupText(const char* text) { return textLengthWithin(text, 1, MaxGroupText); }

// Turns one 65-byte device record (name field, attribute byte) into an entry (attribute, name, NUL).
LibResult appendGroupEntry(const uint8_t* record, SecureBuffer& entries) {
    // The search stays inside the name field. A field with no NUL is malformed rather than a name
    // running into the attribute byte.
    const auto* nameEnd = static_cast<const uint8_t*>(std::memchr(record, 0, NameFieldSize));
    // Counts the attribute byte, the name and its NUL before anything is appended, so a rejected
    // record leaves entries as it was. Example: 100 bytes held and the name "Team" need 100 + 1 +
    // 4 + 1 = 106 ≤ 4160.
    if (nameEnd == nullptr || entries.size() + 1 + static_cast<size_t>(nameEnd - record) + 1 > GroupListCapacity) {
        return code::GroupListMalformed;
    }
    // The attribute comes first in each entry, ahead of the name.
    entries.push_back(record[NameFieldSize]);
    entries.insert(entries.end(), record, nameEnd);
    entries.push_back(0);
    return code::Ok;
}

// Reads portions until the device sends an empty one. Records may straddle portions; every record adds
// to the bounded entry area, so a device that never ends the list is cut off with 126.
LibResult readGroupEntries(ReaderHandle* reader, uint32_t version, SecureBuffer& entries) {
    // Holds the tail of a record cut off at the end of one portion until the next portion
    // completes it.
    SecureBuffer pending;
    for (;;) {
        const CardReply portion = command::listGroups(reader, version);
        if (LibResult failed = recordError(portion.code, reader)) {
            return failed;
        }
        // An empty portion ends the list. Bytes still pending at that point are a record that
        // never finished.
        if (portion.data.empty()) {
            return recordError(pending.empty() ? code::Ok : code::GroupListMalformed, nullptr);
        }
        pending.insert(pending.end(), portion.data.begin(), portion.data.end());
        size_t used = 0;
        // Takes only whole records. With 150 bytes pending and 65-byte records, two records are
        // used (used = 130) and 20 bytes wait for the next portion.
        for (; pending.size() - used >= GroupRecordSize; used += GroupRecordSize) {
            if (LibResult failed = recordError(appendGroupEntry(pending.data() + used, entries), nullptr)) {
                return failed;
            }
        }
        // Drops only the consumed records, keeping a partial one at the front.
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(used));
    }
}

// Hexadecimal output with the two-pass size rule shared by requests and invitations.
LibResult deliverHex(const SecureBuffer& bytes, char* output, uint32_t* size) {
    // hexTextSize includes the NUL, so callers size their buffers with it.
    const auto needed = static_cast<uint32_t>(hexTextSize(bytes.size()));
    // A null output asks only for the size. The caller allocates and calls again, and the public
    // function runs its device command afresh on that second call.
    if (output == nullptr) {
        *size = needed;
        return code::Ok;
    }
    // On a buffer that is too small, *size keeps the caller's value rather than the needed one.
    if (*size < needed) {
        return recordError(code::OutputTooSmall, nullptr);
    }
    writeHexText(bytes, output);
    *size = needed;
    return code::Ok;
}

LibResult selectedReader(ReaderHandle*& reader) {
    reader = firstReader();
    // The reader is passed on so the failure can be recorded against it.
    return recordError(command::selectApplication(reader), reader);
}

}  // namespace

LibResult GetGroupList(uint8_t* output, uint32_t* size) {
    const OperationScope operation;
    cardSession().lastError = 0;
    if (size == nullptr) {
        return recordError(code::BadArgument, nullptr);
    }
    ReaderHandle* reader = nullptr;
    if (LibResult failed = selectedReader(reader)) {
        return failed;
    }
    uint32_t version = 0;
    // The device version is read once and handed to every listGroups call.
    if (LibResult failed = recordError(readDeviceVersion(reader, version), reader)) {
        return failed;
    }
    SecureBuffer entries;
    if (LibResult failed = readGroupEntries(reader, version, entries)) {
        return failed;
    }
    // The same two-pass rule as deliverHex, but with raw entry bytes and no trailing NUL. Each
    // pass reads the whole list from the device again.
    if (output == nullptr) {
        *size = static_cast<uint32_t>(entries.size());
        return code::Ok;
    }
    if (*size < entries.size()) {
        return recordError(code::OutputTooSmall, nullptr);
    }
    std::copy(entries.begin(), entries.end(), output);
    *size = static_cast<uint32_t>(entries.size());
    return code::Ok;
}

LibResult CreateGroup(const char* name, const char* pass_phrase) {
    const OperationScope operation;
    if (!groupText(name) || !groupText(pass_phrase)) {
        return recordError(code::BadArgument, nullptr);
    }
    ReaderHandle* reader = nullptr;
    if (LibResult failed = selectedReader(reader)) {
        return failed;
    }
    return recordError(command::createGroup(reader, textBytes(name), textBytes(pass_phrase)), reader);
}

LibResult RenameGroup(const char* old_name, const char* new_name) {
    const OperationScope operation;
    if (!groupText(old_name) || !groupText(new_name)) {
        return recordError(code::BadArgument, nullptr);
    }
    ReaderHandle* reader = nullptr;
    if (LibResult failed = selectedReader(reader)) {
        return failed;
    }
    return recordError(command::renameGroup(reader, textBytes(old_name), textBytes(new_name)), reader);
}

LibResult ChangePasPhrGroup(const char* name, const char* new_pass_phrase) {
    const OperationScope operation;
    if (!groupText(name) || !groupText(new_pass_phrase)) {
        return recordError(code::BadArgument, nullptr);
    }
    ReaderHandle* reader = nullptr;
    if (LibResult failed = selectedReader(reader)) {
        return failed;
    }
    return recordError(command::changeGroupPassPhrase(reader, textBytes(name), textBytes(new_pass_phrase)), reader);
}

LibResult DeleteGroup(const char* name) {
    const OperationScope operation;
    if (!groupText(name)) {
        return recordError(code::BadArgument, nullptr);
    }
    ReaderHandle* reader = nullptr;
    if (LibResult failed = selectedReader(reader)) {
        return failed;
    }
    return recordError(command::deleteGroup(reader, textBytes(name)), reader);
}

LibResult CreateRequestForGroup(const char* pass_phrase, char* output, uint32_t* size) {
    const OperationScope operation;
    if (!groupText(pass_phrase) || size == nullptr) {
        return recordError(code::BadArgument, nullptr);
    }
    ReaderHandle* reader = nullptr;
    if (LibResult failed = selectedReader(reader)) {
        return failed;
    }
    const CardReply request = command::createGroupRequest(reader, textBytes(pass_phrase));
    // Stored before the reply code is checked, so the reader's result is kept for failed exchanges
    // too.
    cardSession().lastExchangeResult = request.readerResult;
    if (LibResult failed = recordError(request.code, reader)) {
        return failed;
    }
    return deliverHex(request.data, output, size);
}

LibResult CreateInviteForGroup(const char* name, const char* request_hex, char* output, uint32_t* size) {
    const OperationScope operation;
    const std::optional<SecureBuffer> request = decodeHexText(request_hex);
    // A null or malformed hex text decodes to nothing and ends here like an empty or oversized
    // request, before the device is touched.
    if (!groupText(name) || !request || request->empty() || request->size() > MaxShortLc || size == nullptr) {
        return recordError(code::BadArgument, nullptr);
    }
    ReaderHandle* reader = nullptr;
    if (LibResult failed = selectedReader(reader)) {
        return failed;
    }
    // The group is selected first so that createGroupInvitation works on that group.
    if (LibResult failed = recordError(command::selectGroup(reader, textBytes(name)), reader)) {
        return failed;
    }
    const CardReply invitation = command::createGroupInvitation(reader, *request);
    cardSession().lastExchangeResult = invitation.readerResult;
    if (LibResult failed = recordError(invitation.code, reader)) {
        return failed;
    }
    return deliverHex(invitation.data, output, size);
}

LibResult AcceptInviteForGroup(const char* invitation_hex, const char* name, const char* pass_phrase) {
    const OperationScope operation;
    const std::optional<SecureBuffer> invitation = decodeHexText(invitation_hex);
    if (!invitation || invitation->empty() || invitation->size() > MaxInvitation || !groupText(name) ||
        !groupText(pass_phrase)) {
        return recordError(code::BadArgument, nullptr);
    }
    ReaderHandle* reader = nullptr;
    if (LibResult failed = selectedReader(reader)) {
        return failed;
    }
    const CardReply accepted =
        command::acceptGroupInvitation(reader, *invitation, textBytes(name), textBytes(pass_phrase));
    // Kept even when accepted.code reports a failure.
    cardSession().lastExchangeResult = accepted.readerResult;
    return recordError(accepted.code, reader);
}
