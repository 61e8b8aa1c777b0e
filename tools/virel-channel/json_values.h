// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <hostkit/encodable_value.h>

#include <string>
#include <string_view>
#include <variant>

namespace virel_channel {

// JSON text to a channel value: null/bool/string/array/object map to null/bool/string/list/map; an integer that
// fits 32 bits is an int, a larger one a 64-bit int; a number with a fraction or exponent is a double;
// {"$bytes": "HEX"} is a byte list, {"$int64": N} a 64-bit int, {"$double": N} a double ("NaN", "Infinity" and
// "-Infinity" as strings). Gives the value or the reason the text is not acceptable.
std::variant<hostkit::EncodableValue, std::string> valueFromJson(std::string_view text);

// A channel value as one line of JSON in the same mapping (byte lists in upper-case hex, 64-bit ints and
// non-finite doubles in their $ form, doubles always with a fraction or exponent).
std::string valueToJson(const hostkit::EncodableValue& value);

std::string quotedJsonString(std::string_view text);

}  // namespace virel_channel
