// SPDX-License-Identifier: GPL-3.0-or-later
#include "hostkit/method_result.h"

#include <cassert>

namespace hostkit {

// The first answer sets the flag. Every later one returns false, so no second reply reaches the
// implementation; only debug builds stop at the assertion.
bool MethodResult::claimAnswer() {
    if (m_answered) {
        assert(!"a method call was answered twice");
        return false;
    }
    m_answered = true;
    return true;
}

void MethodResult::Success(const EncodableValue& result) {
    if (claimAnswer()) successInternal(result);
}

void MethodResult::Error(const std::string& code, const std::string& message, const EncodableValue& details) {
    if (claimAnswer()) errorInternal(code, message, details);
}

void MethodResult::NotImplemented() {
    if (claimAnswer()) notImplementedInternal();
}

}  // namespace hostkit
