// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>

#include "hostkit/plugin_registrar.h"

namespace hostkit {

// Loads plug-in libraries and calls their C-linkage registration entry.
// Libraries stay loaded for the life of the process: handlers, plug-in objects and static objects of a library may
// run its code until the very end.
class PluginLoader {
public:
    explicit PluginLoader(PluginRegistrar* registrar) : m_registrar(registrar) {}

    // Opens the library at path and calls "<className>RegisterWithRegistrar". With no class name the library must
    // export exactly one C-linkage function whose name ends in "RegisterWithRegistrar".
    // Returns the error text (naming the file and the entry) or nothing on success.
    std::optional<std::string> load(const std::string& path, const std::string& className = {}) const;

private:
    PluginRegistrar* m_registrar;
};

}  // namespace hostkit
