// SPDX-License-Identifier: GPL-3.0-or-later
// A device (or anything posing as one) answering the library's commands: the replies come from the input, each as a
// length byte and that many bytes, through the transmit callback. The group list and the READ BINARY data objects
// are unwrapped from them; nothing may crash or read past a reply, whatever the lengths inside claim.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "virel_card.h"

namespace {

const uint8_t* replies = nullptr;
size_t repliesLeft = 0;

// An exhausted input answers "file not found", so every operation comes to an end.
void answer(const uint8_t*, uint32_t, uint8_t* response, uint32_t* responseLength) {
    if (repliesLeft == 0) {
        const uint8_t notFound[] = {0x6A, 0x82};
        std::memcpy(response, notFound, sizeof notFound);
        *responseLength = sizeof notFound;
        return;
    }
    const size_t length = std::min<size_t>({replies[0], repliesLeft - 1, *responseLength});
    std::memcpy(response, replies + 1, length);
    *responseLength = static_cast<uint32_t>(length);
    replies += 1 + length;
    repliesLeft -= 1 + length;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    replies = data;
    repliesLeft = size;
    if (ConnectToVirel(answer, 0) != 0) return 0;
    uint32_t groupsSize = 0;
    if (GetGroupList(nullptr, &groupsSize) == 0 && groupsSize <= 64 * 1024) {
        std::vector<uint8_t> groups(groupsSize);
        GetGroupList(groups.data(), &groupsSize);
    }
    uint8_t pukFlag = 0;
    GetPUKFlag(&pukFlag);
    uint32_t version = 0;
    GetCardVer(&version);
    std::array<uint8_t, 512> note{};
    uint32_t noteSize = note.size();
    ReadNote(note.data(), &noteSize, 0);
    uint32_t notepadSize = 0;
    uint32_t policy = 0;
    GetNoteInf(&notepadSize, &policy, version, 0);
    return 0;
}
