// SPDX-License-Identifier: GPL-3.0-or-later
// virel-channel's JSON mapping: any text gives a value or an error message, never a crash, and a value written
// back as JSON reads as the same value. The value is read back inside a list, as it travels in a request or a reply:
// a bare scalar is no JSON document of its own. The comparison is of the written text, where NaN equals itself.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "json_values.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto parsed = virel_channel::valueFromJson(text);
    const auto* value = std::get_if<hostkit::EncodableValue>(&parsed);
    if (value == nullptr) return 0;
    const std::string written = virel_channel::valueToJson(hostkit::EncodableList{*value});
    const auto again = virel_channel::valueFromJson(written);
    const auto* same = std::get_if<hostkit::EncodableValue>(&again);
    if (same == nullptr || virel_channel::valueToJson(*same) != written) std::abort();
    return 0;
}
