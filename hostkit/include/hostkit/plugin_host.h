// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hostkit/host_messenger.h"
#include "hostkit/plugin_registrar.h"

namespace hostkit {

// The host of the plug-ins in one process: their messenger, their registrar and their teardown.
class PluginHost {
public:
    PluginHost();
    ~PluginHost();
    PluginHost(const PluginHost&) = delete;
    PluginHost& operator=(const PluginHost&) = delete;

    BinaryMessenger* messenger() { return &m_messenger; }
    std::vector<std::string> channelNames() const { return m_messenger.channelNames(); }

    // See PluginLoader::load.
    std::optional<std::string> loadPlugin(const std::string& path, const std::string& className = {});

    // Stops delivering calls, then destroys the plug-ins, newest first. Also done by the destructor.
    void shutdown();

private:
    class Registrar;

    HostMessenger m_messenger;
    std::unique_ptr<Registrar> m_registrar;
};

}  // namespace hostkit
