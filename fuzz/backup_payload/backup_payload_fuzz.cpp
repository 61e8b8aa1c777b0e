// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds arbitrary bytes to the backup payload check. Besides crashes and sanitizer findings it checks that whatever
// is accepted builds back to the very bytes it was read from.
#include <cstdio>
#include <cstdlib>

#include "duplicate/backup_payload.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<int>(size));
    const std::optional<BackupPayload> payload = parseBackupPayload(input);
    if (payload && buildBackupPayload(*payload) != input) {
        std::fprintf(stderr, "an accepted payload does not build back to its input\n");
        std::abort();
    }
    return 0;
}
