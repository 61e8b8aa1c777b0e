// SPDX-License-Identifier: GPL-3.0-or-later
#include "hostkit/encodable_value.h"

#include <string.h>

namespace hostkit {

// Gives a view of either kind of byte list without copying. For every other value type it returns
// nothing.
std::optional<std::span<const uint8_t>> byteList(const EncodableValue& value) {
    if (const auto* owned = std::get_if<std::vector<uint8_t>>(&value)) return *owned;
    if (const auto* borrowed = std::get_if<BorrowedBytes>(&value)) return borrowed->bytes;
    return std::nullopt;
}

void wipeBytes(std::vector<uint8_t>& bytes) {
    if (!bytes.empty()) explicit_bzero(bytes.data(), bytes.size());  // an empty vector may have no storage at all
    bytes.clear();
}

// Zeroes strings and owned byte lists, recursing into lists and map values. Numbers and map keys
// are left as they are. Borrowed bytes belong to the lender, so only the view is dropped and the
// bytes themselves are not zeroed.
void wipeSecrets(EncodableValue& value) {
    if (auto* text = std::get_if<std::string>(&value)) {
        explicit_bzero(text->data(), text->size());
        text->clear();
    } else if (auto* bytes = std::get_if<std::vector<uint8_t>>(&value)) {
        wipeBytes(*bytes);
    } else if (auto* list = std::get_if<EncodableList>(&value)) {
        for (EncodableValue& item : *list) wipeSecrets(item);
    } else if (auto* map = std::get_if<EncodableMap>(&value)) {
        for (auto& entry : *map) wipeSecrets(entry.second);
    } else if (auto* borrowed = std::get_if<BorrowedBytes>(&value)) {
        borrowed->bytes = {};
    }
}

}  // namespace hostkit
