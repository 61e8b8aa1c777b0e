// virel-channel's JSON mapping: any text gives a value or an error message, never a crash, and a value written
// back as JSON reads as the same value.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "json_values.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto parsed = virel_channel::valueFromJson(text);
    const auto* value = std::get_if<hostkit::EncodableValue>(&parsed);
    if (value == nullptr) return 0;
    const auto again = virel_channel::valueFromJson(virel_channel::valueToJson(*value));
    const auto* same = std::get_if<hostkit::EncodableValue>(&again);
    if (same == nullptr || *same != *value) std::abort();
    return 0;
}
