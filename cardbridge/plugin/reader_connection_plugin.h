// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <hostkit/method_channel.h>
#include <hostkit/plugin_registrar.h>

#include <memory>

// The device channel's plug-in: answers every call on it with one card library operation.
class ReaderConnectionPlugin : public hostkit::Plugin {
public:
    [[gnu::visibility("default")]] static void RegisterWithRegistrar(hostkit::PluginRegistrar* registrar);

    explicit ReaderConnectionPlugin(std::unique_ptr<hostkit::MethodChannel> channel);
    ~ReaderConnectionPlugin() override;

private:
    void RegisterMethodHandler();

    std::unique_ptr<hostkit::MethodChannel> m_channel;
};

extern "C" [[gnu::visibility("default")]] void ReaderConnectionPluginRegisterWithRegistrar(
    hostkit::PluginRegistrar* registrar);
