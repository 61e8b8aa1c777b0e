// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "hostkit/encodable_value.h"

namespace hostkit {

// One call as the handler receives it: a method name and one argument value (null when the caller sent none).
class MethodCall {
public:
    MethodCall(std::string methodName, EncodableValue arguments)
        : m_methodName(std::move(methodName)), m_arguments(std::move(arguments)) {}

    const std::string& method_name() const { return m_methodName; }
    // Never null.
    const EncodableValue* arguments() const { return &m_arguments; }
    EncodableValue* arguments() { return &m_arguments; }

private:
    std::string m_methodName;
    EncodableValue m_arguments;
};

}  // namespace hostkit
