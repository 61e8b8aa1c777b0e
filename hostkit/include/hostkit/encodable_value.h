#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace hostkit {

class EncodableValue;

using EncodableList = std::vector<EncodableValue>;
using EncodableMap = std::map<std::string, EncodableValue>;

using EncodableVariant = std::variant<std::monostate, bool, int32_t, int64_t, double, std::string, std::vector<uint8_t>,
                                      EncodableList, EncodableMap>;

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

// Overwrites every text and byte list the value holds, also inside lists and maps (not their keys), and leaves them
// empty. For values that carried a secret or plain data, before they are freed.
void wipeSecrets(EncodableValue& value);

// The same for encoded bytes.
void wipeBytes(std::vector<uint8_t>& bytes);

}  // namespace hostkit
