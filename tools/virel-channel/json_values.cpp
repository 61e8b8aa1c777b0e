// SPDX-License-Identifier: GPL-3.0-or-later
#include "json_values.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <set>
#include <vector>

namespace virel_channel {
namespace {

using hostkit::EncodableList;
using hostkit::EncodableMap;
using hostkit::EncodableValue;

// QJsonDocument keeps numbers as doubles, which loses 64-bit integers. So before parsing, every string token is
// rewritten as "s<text>" and every number token as the string "n<literal>": the parser checks the structure, and
// the literal text survives for exact conversion. The prefixes cannot collide because every string gets one.
constexpr char kStringMark = 's';
constexpr char kNumberMark = 'n';

// Checks JSON number grammar: an optional minus, an integer part without a leading zero, then an
// optional fraction and exponent, each needing a digit; "01", "1.", "-" and "1e+" fail, "-0.5E3"
// passes.
bool isValidNumberLiteral(std::string_view literal) {
    size_t at = 0;
    // Moves at past a run of decimal digits and returns how many it passed.
    const auto digits = [&] {
        const size_t start = at;
        while (at < literal.size() && literal[at] >= '0' && literal[at] <= '9') ++at;
        return at - start;
    };
    if (at < literal.size() && literal[at] == '-') ++at;
    const size_t intStart = at;
    const size_t intDigits = digits();
    if (intDigits == 0 || (intDigits > 1 && literal[intStart] == '0')) return false;
    if (at < literal.size() && literal[at] == '.') {
        ++at;
        if (digits() == 0) return false;
    }
    if (at < literal.size() && (literal[at] == 'e' || literal[at] == 'E')) {
        ++at;
        if (at < literal.size() && (literal[at] == '+' || literal[at] == '-')) ++at;
        if (digits() == 0) return false;
    }
    // Anything left over fails, e.g. "1-2", which markTokens takes as one token.
    return at == literal.size();
}

// A key's text as the parser will see it, escapes resolved; an invalid token stays as written (the parse fails).
std::string keyText(std::string_view token) {
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray("[").append(token.data(), static_cast<int>(token.size())).append(']'));
    return document.isArray() ? document.array().at(0).toString().toStdString() : std::string(token);
}

bool followedByColon(std::string_view text, size_t at) {
    while (at < text.size() && std::string_view(" \t\r\n").find(text[at]) != std::string_view::npos) ++at;
    return at < text.size() && text[at] == ':';
}

std::variant<QByteArray, std::string> markTokens(std::string_view text) {
    QByteArray marked;
    // Leaves room for the added marks: one character per string and three per number.
    marked.reserve(static_cast<int>(text.size() + text.size() / 4 + 16));
    // A key given twice is ambiguous, and Qt's parser leaks the value it replaces: such objects are refused here.
    struct Container {
        // Arrays are pushed as well, so the stack follows nesting, but only objects collect keys.
        bool isObject;
        std::set<std::string> keys;
    };
    std::vector<Container> open;
    size_t at = 0;
    while (at < text.size()) {
        const char current = text[at];
        if (current == '"') {
            const size_t start = at;
            marked.append('"').append(kStringMark);
            ++at;
            // An escape copies the backslash and the next character together, so an escaped quote
            // does not end the string.
            while (at < text.size() && text[at] != '"') {
                // JSON has them escaped; Qt's parser takes them raw but then tells some keys apart wrongly.
                if (static_cast<unsigned char>(text[at]) < 0x20) return std::string("control character in a string");
                if (text[at] == '\\' && at + 1 < text.size()) marked.append(text[at++]);
                marked.append(text[at++]);
            }
            // An unterminated string gets no closing quote, and Qt's parser then reports the
            // error.
            if (at < text.size()) marked.append(text[at++]);
            // A string followed by a colon inside an object is a key; strings anywhere else are
            // values and skip the duplicate check.
            if (!open.empty() && open.back().isObject && followedByColon(text, at)) {
                std::string key = keyText(text.substr(start, at - start));
                // insert returns false when this object already holds the key.
                if (!open.back().keys.insert(key).second) return "duplicate key " + key;
            }
        } else if (current == '{' || current == '[') {
            open.push_back({current == '{', {}});
            marked.append(current);
            ++at;
        } else if (current == '}' || current == ']') {
            // A stray closer only passes through, and Qt's parser rejects the unbalanced text.
            if (!open.empty()) open.pop_back();
            marked.append(current);
            ++at;
        } else if (current == '-' || (current >= '0' && current <= '9')) {
            const size_t start = at;
            // Takes the longest run of number characters, so a malformed literal such as 1.2.3 is
            // caught whole.
            while (at < text.size() && std::string_view("+-.eE0123456789").find(text[at]) != std::string_view::npos) {
                ++at;
            }
            const std::string_view literal = text.substr(start, at - start);
            if (!isValidNumberLiteral(literal)) return "bad number " + std::string(literal);
            // Marked as a string, a number would pass Qt's parser as a key, outside the duplicate check above.
            if (followedByColon(text, at)) return "a key must be a string, not " + std::string(literal);
            // E.g. 12 becomes "n12" in the marked text.
            marked.append('"').append(kNumberMark).append(literal.data(), static_cast<int>(literal.size())).append('"');
        } else {
            // Whitespace, commas, colons and the literals true, false and null pass through
            // unchanged.
            marked.append(current);
            ++at;
        }
    }
    return marked;
}

// Drops the one-character mark at the front.
std::string unmarked(const QString& marked) { return marked.mid(1).toStdString(); }

std::variant<EncodableValue, std::string> numberFromLiteral(const std::string& literal, bool forceInt64,
                                                            bool forceDouble) {
    const char* begin = literal.data();
    const char* end = begin + literal.size();
    // A literal without a fraction or exponent is integral: "5" is, while "5.0" and "5e0" are not.
    const bool integral = literal.find_first_of(".eE") == std::string::npos;
    if (integral && !forceDouble) {
        int64_t number = 0;
        // from_chars fails on values beyond int64, e.g. 9223372036854775808.
        if (std::from_chars(begin, end, number).ec != std::errc()) return "integer out of 64-bit range: " + literal;
        // Integers that fit 32 bits become int32 unless $int64 is asked for; 3000000000 becomes
        // int64.
        if (!forceInt64 && number >= std::numeric_limits<int32_t>::min() &&
            number <= std::numeric_limits<int32_t>::max()) {
            return EncodableValue(static_cast<int32_t>(number));
        }
        return EncodableValue(number);
    }
    // $int64 refuses "1.5" or "1e3" rather than cutting them to an integer.
    if (forceInt64) return "$int64 needs an integer, not " + literal;
    double number = 0;
    if (std::from_chars(begin, end, number).ec != std::errc()) return "number out of double range: " + literal;
    return EncodableValue(number);
}

// Needs an even length, and from_chars in base 16 must use both characters of each pair, so "ABcd"
// gives {0xAB, 0xCD} while "0g" fails.
std::optional<std::vector<uint8_t>> bytesFromHex(const std::string& hex) {
    if (hex.size() % 2 != 0) return std::nullopt;
    std::vector<uint8_t> bytes(hex.size() / 2);
    for (size_t index = 0; index < bytes.size(); ++index) {
        const char* pair = hex.data() + 2 * index;
        if (std::from_chars(pair, pair + 2, bytes[index], 16).ptr != pair + 2) return std::nullopt;
    }
    return bytes;
}

std::optional<std::string> numberLiteral(const QJsonValue& value) {
    if (!value.isString()) return std::nullopt;
    const QString marked = value.toString();
    if (!marked.startsWith(QLatin1Char(kNumberMark))) return std::nullopt;
    return unmarked(marked);
}

std::variant<EncodableValue, std::string> tagged(const std::string& tag, const QJsonValue& value) {
    if (tag == "$bytes") {
        const QString marked = value.toString();
        // Only a text string, carrying the string mark, is accepted; a number such as {"$bytes":
        // 12} fails.
        const auto bytes = value.isString() && marked.startsWith(QLatin1Char(kStringMark))
                               ? bytesFromHex(unmarked(marked))
                               : std::nullopt;
        if (!bytes) return std::string("$bytes needs a string of hexadecimal digit pairs");
        return EncodableValue(*bytes);
    }
    const bool forceInt64 = tag == "$int64";
    // $int64 forces integer handling and $double forces a double, so {"$double": 5} gives 5.0.
    if (const auto literal = numberLiteral(value)) return numberFromLiteral(*literal, forceInt64, !forceInt64);
    // The special names arrive as marked text strings; $double accepts only these three.
    if (!forceInt64 && value.isString()) {
        const std::string special = unmarked(value.toString());
        if (special == "NaN") return EncodableValue(std::numeric_limits<double>::quiet_NaN());
        if (special == "Infinity") return EncodableValue(std::numeric_limits<double>::infinity());
        if (special == "-Infinity") return EncodableValue(-std::numeric_limits<double>::infinity());
    }
    // E.g. {"$int64": "5"} ends here, since quoted text is not a number.
    return tag + " needs a number";
}

std::variant<EncodableValue, std::string> fromJsonValue(const QJsonValue& value) {
    switch (value.type()) {
        case QJsonValue::Bool:
            return EncodableValue(value.toBool());
        case QJsonValue::String: {
            const QString marked = value.toString();
            // Every string carries a mark, so its first character tells a number literal from real
            // text.
            if (marked.startsWith(QLatin1Char(kNumberMark))) {
                return numberFromLiteral(unmarked(marked), false, false);
            }
            return EncodableValue(unmarked(marked));
        }
        case QJsonValue::Array: {
            EncodableList list;
            for (const QJsonValue item : value.toArray()) {
                auto converted = fromJsonValue(item);
                // The first failure in any element ends the whole conversion with its message.
                if (converted.index() == 1) return converted;
                list.push_back(std::move(std::get<EncodableValue>(converted)));
            }
            return EncodableValue(std::move(list));
        }
        case QJsonValue::Object: {
            const QJsonObject object = value.toObject();
            // Only an object with a single member whose key is a tag is read as a tagged value;
            // {"$int64": 1, "x": 2} stays an ordinary map.
            if (object.size() == 1) {
                // Keys carry the string mark too.
                const std::string key = unmarked(object.begin().key());
                if (key == "$bytes" || key == "$int64" || key == "$double") return tagged(key, object.begin().value());
            }
            EncodableMap map;
            for (auto entry = object.begin(); entry != object.end(); ++entry) {
                auto converted = fromJsonValue(entry.value());
                if (converted.index() == 1) return converted;
                map.emplace(unmarked(entry.key()), std::move(std::get<EncodableValue>(converted)));
            }
            return EncodableValue(std::move(map));
        }
        default:
            // Null and any other type become a null value.
            return EncodableValue();
    }
}

void appendValue(std::string& out, const EncodableValue& value);

// Non-finite doubles have no JSON literal, so they are written in the $double form that tagged()
// reads back.
void appendDouble(std::string& out, double number) {
    if (std::isnan(number)) {
        out += R"({"$double":"NaN"})";
    } else if (std::isinf(number)) {
        out += number > 0 ? R"({"$double":"Infinity"})" : R"({"$double":"-Infinity"})";
    } else {
        char buffer[32];
        // std::to_chars without a format gives the shortest text that reads back to the same
        // double, e.g. 0.1 as "0.1".
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, number).ptr;
        const std::string_view text(buffer, static_cast<size_t>(end - buffer));
        out += text;
        if (text.find_first_of(".e") == std::string_view::npos) out += ".0";  // else it would read back as an int
    }
}

void appendValue(std::string& out, const EncodableValue& value) {
    constexpr char kHexDigits[] = "0123456789ABCDEF";
    if (value.isNull()) {
        out += "null";
    } else if (const auto* flag = std::get_if<bool>(&value)) {
        out += *flag ? "true" : "false";
    } else if (const auto* number = std::get_if<int32_t>(&value)) {
        out += std::to_string(*number);
    } else if (const auto* wide = std::get_if<int64_t>(&value)) {
        // int64 is always tagged so that reading it back keeps the type, e.g. {"$int64":5}.
        out += R"({"$int64":)" + std::to_string(*wide) + "}";
    } else if (const auto* real = std::get_if<double>(&value)) {
        appendDouble(out, *real);
    } else if (const auto* text = std::get_if<std::string>(&value)) {
        out += quotedJsonString(*text);
    } else if (const auto bytes = hostkit::byteList(value)) {
        out += R"({"$bytes":")";
        for (const uint8_t byte : *bytes) {
            // High nibble, then low: 0xAB writes "AB".
            out += kHexDigits[byte >> 4];
            out += kHexDigits[byte & 0xF];
        }
        out += "\"}";
    } else if (const auto* list = std::get_if<EncodableList>(&value)) {
        out += '[';
        for (size_t index = 0; index < list->size(); ++index) {
            if (index > 0) out += ',';
            appendValue(out, (*list)[index]);
        }
        out += ']';
    } else if (const auto* map = std::get_if<EncodableMap>(&value)) {
        out += '{';
        bool first = true;
        // Keys come out in the map's own iteration order.
        for (const auto& [key, item] : *map) {
            if (!first) out += ',';
            first = false;
            out += quotedJsonString(key) + ':';
            appendValue(out, item);
        }
        out += '}';
    }
}

}  // namespace

std::variant<EncodableValue, std::string> valueFromJson(std::string_view text) {
    auto marked = markTokens(text);
    // Errors from markTokens get the same prefix as errors from Qt's parser.
    if (const auto* error = std::get_if<std::string>(&marked)) return "bad JSON: " + *error;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(std::get<QByteArray>(marked), &parseError);
    // fromJson returns a null document when parsing fails, with the reason in parseError.
    if (document.isNull()) return "bad JSON: " + parseError.errorString().toStdString();
    return fromJsonValue(document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array()));
}

std::string valueToJson(const EncodableValue& value) {
    std::string out;
    appendValue(out, value);
    return out;
}

std::string quotedJsonString(std::string_view text) {
    // Invalid UTF-8 from a plug-in becomes U+FFFD rather than an invalid line.
    const QByteArray utf8 = QString::fromUtf8(text.data(), static_cast<int>(text.size())).toUtf8();
    std::string out = "\"";
    for (const char character : utf8) {
        switch (character) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (static_cast<unsigned char>(character) < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04X", static_cast<unsigned>(character));
                    out += escaped;
                } else {
                    out += character;
                }
        }
    }
    return out + "\"";
}

}  // namespace virel_channel
