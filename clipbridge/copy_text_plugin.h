#pragma once

#include <hostkit/method_channel.h>
#include <hostkit/plugin_registrar.h>

#include <memory>

// Puts texts the application hands over on the system clipboard ("copy_text" channel, GUI thread).
class CopyTextPlugin : public hostkit::Plugin {
public:
    [[gnu::visibility("default")]] static void RegisterWithRegistrar(hostkit::PluginRegistrar* registrar);

    explicit CopyTextPlugin(std::unique_ptr<hostkit::MethodChannel> channel);
    ~CopyTextPlugin() override;

private:
    void RegisterMethodHandler();
    static void onSetCopyText(const hostkit::MethodCall& call);

    std::unique_ptr<hostkit::MethodChannel> m_channel;
};

extern "C" [[gnu::visibility("default")]] void CopyTextPluginRegisterWithRegistrar(hostkit::PluginRegistrar* registrar);
