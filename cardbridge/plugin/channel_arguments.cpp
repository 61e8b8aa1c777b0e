// SPDX-License-Identifier: GPL-3.0-or-later
#include "channel_arguments.h"

namespace cardbridge {

namespace {

// Returns the argument's own map, or a function-local static empty map for any other kind (null,
// list, text), so m_map always binds to an object that lives at least as long as the call's value.
const hostkit::EncodableMap& mapOrEmpty(const hostkit::EncodableValue& argument) {
    static const hostkit::EncodableMap empty;
    const auto* map = std::get_if<hostkit::EncodableMap>(&argument);
    return map ? *map : empty;
}

}  // namespace

ChannelArguments::ChannelArguments(const hostkit::EncodableValue& argument) : m_map(mapOrEmpty(argument)) {}

template <typename T>
const T* ChannelArguments::find(const std::string& key) const {
    const auto found = m_map.find(key);
    return found == m_map.end() ? nullptr : std::get_if<T>(&found->second);
}

const std::string& ChannelArguments::GetStringArg(const std::string& key) const {
    static const std::string noText;
    const auto* value = find<std::string>(key);
    return value ? *value : noText;
}

// A stored -1 and a missing key give the same answer.
int32_t ChannelArguments::GetIntArg(const std::string& key) const {
    const auto* value = find<int32_t>(key);
    return value ? *value : -1;
}

bool ChannelArguments::GetBoolArg(const std::string& key) const {
    const auto* value = find<bool>(key);
    return value ? *value : false;
}

std::span<const uint8_t> ChannelArguments::GetBytesArg(const std::string& key) const {
    const auto found = m_map.find(key);
    return found == m_map.end() ? std::span<const uint8_t>()
                                : hostkit::byteList(found->second).value_or(std::span<const uint8_t>());
}

}  // namespace cardbridge
