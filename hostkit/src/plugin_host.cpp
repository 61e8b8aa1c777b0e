#include "hostkit/plugin_host.h"

#include <malloc.h>

#include "hostkit/plugin_loader.h"

namespace hostkit {

namespace {

// Every call is encoded and decoded into fresh buffers, and file chunks of 10 MiB make those large. By default the
// allocator hands such blocks back to the system when they are freed, so each call faults its pages in again, which
// costs a third of a fast file operation. Keeping freed memory up to a few chunks' worth avoids that.
void keepLargeMessageBuffers() {
    constexpr int mappedFrom = 32 << 20;
    constexpr int releasedFrom = 128 << 20;
    mallopt(M_MMAP_THRESHOLD, mappedFrom);
    mallopt(M_TRIM_THRESHOLD, releasedFrom);
}

}  // namespace

class PluginHost::Registrar final : public PluginRegistrar {
public:
    explicit Registrar(BinaryMessenger* messenger) : m_messenger(messenger) {}
    ~Registrar() override { destroyPlugins(); }

    BinaryMessenger* messenger() override { return m_messenger; }
    void AddPlugin(std::unique_ptr<Plugin> plugin) override { m_plugins.push_back(std::move(plugin)); }

    void destroyPlugins() {
        while (!m_plugins.empty()) m_plugins.pop_back();
    }

private:
    BinaryMessenger* m_messenger;
    std::vector<std::unique_ptr<Plugin>> m_plugins;
};

PluginHost::PluginHost() : m_registrar(std::make_unique<Registrar>(&m_messenger)) { keepLargeMessageBuffers(); }

PluginHost::~PluginHost() { shutdown(); }

std::optional<std::string> PluginHost::loadPlugin(const std::string& path, const std::string& className) {
    return PluginLoader(m_registrar.get()).load(path, className);
}

void PluginHost::shutdown() {
    m_messenger.shutdown();
    m_registrar->destroyPlugins();
}

}  // namespace hostkit
