// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>

#include "hostkit/binary_messenger.h"

namespace hostkit {

class Plugin {
public:
    virtual ~Plugin() = default;
};

// What the host gives a plug-in at registration.
class PluginRegistrar {
public:
    virtual ~PluginRegistrar() = default;

    virtual BinaryMessenger* messenger() = 0;
    // The host owns the plug-in from now on and destroys it when it shuts down.
    virtual void AddPlugin(std::unique_ptr<Plugin> plugin) = 0;
};

// The C-linkage entry every plug-in library exports as "<ClassName>RegisterWithRegistrar":
//   extern "C" void CopyTextPluginRegisterWithRegistrar(hostkit::PluginRegistrar* registrar);
using PluginRegisterFunction = void (*)(PluginRegistrar* registrar);

}  // namespace hostkit
