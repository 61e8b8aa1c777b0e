#include "channel_arguments.h"

namespace cardbridge {

ChannelArguments::ChannelArguments(const hostkit::EncodableValue& argument) {
    if (const auto* map = std::get_if<hostkit::EncodableMap>(&argument)) {
        m_map = *map;
    }
}

template <typename T>
const T* ChannelArguments::find(const std::string& key) const {
    const auto found = m_map.find(key);
    return found == m_map.end() ? nullptr : std::get_if<T>(&found->second);
}

std::string ChannelArguments::GetStringArg(const std::string& key) const {
    const auto* value = find<std::string>(key);
    return value ? *value : std::string();
}

int32_t ChannelArguments::GetIntArg(const std::string& key) const {
    const auto* value = find<int32_t>(key);
    return value ? *value : -1;
}

bool ChannelArguments::GetBoolArg(const std::string& key) const {
    const auto* value = find<bool>(key);
    return value ? *value : false;
}

std::vector<uint8_t> ChannelArguments::GetBytesArg(const std::string& key) const {
    const auto* value = find<std::vector<uint8_t>>(key);
    return value ? *value : std::vector<uint8_t>();
}

}  // namespace cardbridge
