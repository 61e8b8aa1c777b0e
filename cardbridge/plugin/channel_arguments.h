// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <hostkit/encodable_value.h>

#include <cstdint>
#include <span>
#include <string>

namespace cardbridge {

// The named arguments of one call. Each reader looks its key up exactly and falls back to its default when the
// key is absent or holds another kind: a 64-bit int is not an int, a list of ints is not a byte list.
class ChannelArguments {
public:
    // Reads the map argument in place, so it must outlive this object; any other argument (null included) reads as
    // an empty map.
    explicit ChannelArguments(const hostkit::EncodableValue& argument);
    explicit ChannelArguments(hostkit::EncodableValue&& argument) = delete;

    // Read in place, not copied: a PIN or pass phrase leaves no copy behind, and the channel wipes the call's value.
    const std::string& GetStringArg(const std::string& key) const;  // default: the empty string
    int32_t GetIntArg(const std::string& key) const;                // default: -1
    bool GetBoolArg(const std::string& key) const;                  // default: false
    // Read in place, owned by the call or borrowed from its caller: a file chunk is 10 MiB. Default: no bytes.
    std::span<const uint8_t> GetBytesArg(const std::string& key) const;

private:
    template <typename T>
    const T* find(const std::string& key) const;

    const hostkit::EncodableMap& m_map;
};

// How the card library takes an optional text: an empty one as no text at all.
inline const char* nullWhenEmpty(const std::string& text) { return text.empty() ? nullptr : text.c_str(); }

}  // namespace cardbridge
