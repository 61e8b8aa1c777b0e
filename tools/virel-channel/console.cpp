// SPDX-License-Identifier: GPL-3.0-or-later
#include "console.h"

#include <hostkit/channel_client.h>

#include "json_values.h"

namespace virel_channel {
namespace {

using hostkit::EncodableMap;
using hostkit::EncodableValue;

// Errors of the request itself, before any plug-in is involved.
constexpr std::string_view kBadRequest = "bad_request";

// Details are appended only when not null, e.g. errorLine("bad_request", "x") gives
// {"error":{"code":"bad_request","message":"x"}}.
std::string errorLine(std::string_view code, const std::string& message,
                      const EncodableValue& details = EncodableValue()) {
    std::string line = R"({"error":{"code":)" + quotedJsonString(code) + R"(,"message":)" + quotedJsonString(message);
    if (!details.isNull()) line += R"(,"details":)" + valueToJson(details);
    return line + "}}";
}

const std::string* stringMember(const EncodableMap& request, const std::string& key) {
    const auto found = request.find(key);
    // A key that is present but holds another type counts as absent, so callers give one message
    // for both cases.
    return found == request.end() ? nullptr : std::get_if<std::string>(&found->second);
}

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    // ", " goes only between names, so {"a", "b"} gives "a, b".
    for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

}  // namespace

std::string answerRequestLine(hostkit::PluginHost& host, std::string_view line) {
    auto parsed = valueFromJson(line);
    // valueFromJson reports a failure as its string alternative, which becomes the message.
    if (const auto* error = std::get_if<std::string>(&parsed)) return errorLine(kBadRequest, *error);
    // A well-formed array is refused here, since only an object can carry the request keys.
    const auto* request = std::get_if<EncodableMap>(&std::get<EncodableValue>(parsed));
    if (!request) return errorLine(kBadRequest, "a request is a JSON object");
    // Keys are checked first, so a misspelt key is reported even when "method" is present.
    for (const auto& [key, value] : *request) {
        if (key != "channel" && key != "method" && key != "args") {
            return errorLine(kBadRequest, "unknown request key " + key + " (known: channel, method, args)");
        }
    }
    const std::string* method = stringMember(*request, "method");
    if (!method) return errorLine(kBadRequest, "\"method\" must be given as a string");

    std::string channel;
    if (request->contains("channel")) {
        const std::string* named = stringMember(*request, "channel");
        if (!named) return errorLine(kBadRequest, "\"channel\" must be a string");
        channel = *named;
    } else {
        // Without a "channel" the single registered channel is used; zero or several give an error
        // that lists the names there are.
        const std::vector<std::string> channels = host.channelNames();
        if (channels.size() != 1) {
            return errorLine(kBadRequest, "name the \"channel\": " + std::to_string(channels.size()) +
                                              " channels are registered" +
                                              (channels.empty() ? "" : " (" + joined(channels) + ")"));
        }
        channel = channels.front();
    }

    const auto args = request->find("args");
    // A missing "args" is sent as a null value.
    const hostkit::InvokeResult result =
        hostkit::ChannelClient(host.messenger(), channel)
            .invokeMethod(*method, args == request->end() ? EncodableValue() : args->second);
    // The plug-in's error code, message and details pass through unchanged.
    if (!result.ok()) return errorLine(result.error().code, result.error().message, result.error().details);
    return R"({"reply":)" + valueToJson(result.value()) + "}";
}

}  // namespace virel_channel
