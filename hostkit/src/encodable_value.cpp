#include "hostkit/encodable_value.h"

#include <string.h>

namespace hostkit {

void wipeBytes(std::vector<uint8_t>& bytes) {
    if (!bytes.empty()) explicit_bzero(bytes.data(), bytes.size());  // an empty vector may have no storage at all
    bytes.clear();
}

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
    }
}

}  // namespace hostkit
