// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <hostkit/method_call.h>
#include <hostkit/method_result.h>

#include <memory>

namespace cardbridge {

// Answers one call on the device channel exactly once, after its library call has returned: the row's value, or
// null for a method that is not in the table. Never an error or not-implemented reply.
void HandleMethodCall(const hostkit::MethodCall& call, hostkit::MethodResult& result);

// The plug-in's handler: HandleMethodCall, except "WatchCard", which answers later (when the connected device's card
// leaves its reader, see CardWatch).
void HandleChannelCall(const hostkit::MethodCall& call, std::unique_ptr<hostkit::MethodResult> result);

}  // namespace cardbridge
