// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "hostkit/encodable_value.h"

namespace hostkit {

// The answer to one method call, handed to the handler as std::unique_ptr so it may answer later or on another
// thread. Answer exactly once: a second answer is a programming error (an assertion in debug builds, ignored
// otherwise). Implementations answer "not implemented" when destroyed unanswered.
class MethodResult {
public:
    virtual ~MethodResult() = default;
    MethodResult(const MethodResult&) = delete;
    MethodResult& operator=(const MethodResult&) = delete;

    void Success(const EncodableValue& result = EncodableValue());
    void Error(const std::string& code, const std::string& message = "",
               const EncodableValue& details = EncodableValue());
    void NotImplemented();

protected:
    MethodResult() = default;

    bool answered() const { return m_answered; }

    virtual void successInternal(const EncodableValue& result) = 0;
    virtual void errorInternal(const std::string& code, const std::string& message, const EncodableValue& details) = 0;
    virtual void notImplementedInternal() = 0;

private:
    bool claimAnswer();

    bool m_answered = false;
};

}  // namespace hostkit
