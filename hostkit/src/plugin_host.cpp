// SPDX-License-Identifier: GPL-3.0-or-later
#include "hostkit/plugin_host.h"

#include "hostkit/plugin_loader.h"

namespace hostkit {

class PluginHost::Registrar final : public PluginRegistrar {
public:
    explicit Registrar(BinaryMessenger* messenger) : m_messenger(messenger) {}
    ~Registrar() override { destroyPlugins(); }

    BinaryMessenger* messenger() override { return m_messenger; }
    void AddPlugin(std::unique_ptr<Plugin> plugin) override { m_plugins.push_back(std::move(plugin)); }

    // Destroys from the back, so the newest plug-in goes first while the plug-ins registered
    // before it still exist.
    void destroyPlugins() {
        while (!m_plugins.empty()) m_plugins.pop_back();
    }

private:
    BinaryMessenger* m_messenger;
    std::vector<std::unique_ptr<Plugin>> m_plugins;
};

// m_messenger is declared before m_registrar, so it is already constructed when its address is
// handed over.
PluginHost::PluginHost() : m_registrar(std::make_unique<Registrar>(&m_messenger)) {}

PluginHost::~PluginHost() { shutdown(); }

std::optional<std::string> PluginHost::loadPlugin(const std::string& path, const std::string& className) {
    return PluginLoader(m_registrar.get()).load(path, className);
}

void PluginHost::shutdown() {
    // The messenger is stopped first, so no queued call reaches a handler after the plug-ins have
    // been destroyed.
    m_messenger.shutdown();
    m_registrar->destroyPlugins();
}

}  // namespace hostkit
