// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace hostkit {

class EncodableValue;

using EncodableList = std::vector<EncodableValue>;
using EncodableMap = std::map<std::string, EncodableValue>;

// Bytes a caller lends to one call instead of having them copied into it. To a peer they are an ordinary byte list (the
// wire form is the same); within the process the handler reads them where the caller holds them, so they are valid only
// until the call is answered. ChannelClient::invokeMethod lends them, as it waits for the answer; every other way of
// sending copies them. A handler that keeps a value past its answer keeps a copy (a codec round trip turns borrowed
// bytes into an owned byte list).
struct BorrowedBytes {
    std::span<const uint8_t> bytes;

    bool operator==(const BorrowedBytes& other) const { return std::ranges::equal(bytes, other.bytes); }
};

using EncodableVariant = std::variant<std::monostate, bool, int32_t, int64_t, double, std::string, std::vector<uint8_t>,
                                      EncodableList, EncodableMap, BorrowedBytes>;

// A value that crosses a channel. Kinds are exact: read it with std::get_if<int32_t>, std::get_if<int64_t>, ...;
// an int64_t is never read as an int32_t and a list of ints is never a byte list.
class EncodableValue : public EncodableVariant {
public:
    using EncodableVariant::EncodableVariant;
    using EncodableVariant::operator=;

    EncodableValue() = default;
    // Without this a string literal would pick the bool alternative on older compilers.
    EncodableValue(const char* text) : EncodableVariant(std::string(text)) {}

    bool isNull() const { return std::holds_alternative<std::monostate>(*this); }
};

// The bytes of a byte list, owned or borrowed; nothing for any other kind.
std::optional<std::span<const uint8_t>> byteList(const EncodableValue& value);

// Overwrites every text and byte list the value holds, also inside lists and maps (not their keys), and leaves them
// empty. For values that carried a secret or plain data, before they are freed. Borrowed bytes are only let go: they
// belong to their lender, who wipes them.
void wipeSecrets(EncodableValue& value);

// The same for encoded bytes.
void wipeBytes(std::vector<uint8_t>& bytes);

}  // namespace hostkit
