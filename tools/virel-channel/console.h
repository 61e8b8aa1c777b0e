// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <hostkit/plugin_host.h>

#include <string>
#include <string_view>

namespace virel_channel {

// Answers one request line {"channel": NAME, "method": NAME, "args": VALUE} with one JSON line (no line end):
// {"reply": VALUE} or {"error": {"code": CODE, "message": TEXT}} ("details" too when the error carries them).
std::string answerRequestLine(hostkit::PluginHost& host, std::string_view line);

}  // namespace virel_channel
