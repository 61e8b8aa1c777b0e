#pragma once

#include <hostkit/method_call.h>
#include <hostkit/method_result.h>

namespace cardbridge {

// Answers one call on the device channel exactly once, after its library call has returned: the row's value, or
// null for a method that is not in the table. Never an error or not-implemented reply.
void HandleMethodCall(const hostkit::MethodCall& call, hostkit::MethodResult& result);

}  // namespace cardbridge
