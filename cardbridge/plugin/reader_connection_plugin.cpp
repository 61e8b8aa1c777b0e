// SPDX-License-Identifier: GPL-3.0-or-later
#include "reader_connection_plugin.h"

#include "card_watch.h"
#include "device_channel.h"
#include "handle_method_call.h"

void ReaderConnectionPlugin::RegisterWithRegistrar(hostkit::PluginRegistrar* registrar) {
    // Calls arrive on the platform delivery thread; the registrar then owns the plug-in and,
    // through it, the channel.
    auto channel = std::make_unique<hostkit::MethodChannel>(registrar->messenger(), cardbridge::deviceChannelName,
                                                            &hostkit::StandardCodec::instance(),
                                                            hostkit::DeliveryThread::Platform);
    registrar->AddPlugin(std::make_unique<ReaderConnectionPlugin>(std::move(channel)));
}

ReaderConnectionPlugin::ReaderConnectionPlugin(std::unique_ptr<hostkit::MethodChannel> channel)
    : m_channel(std::move(channel)) {
    // Registered at construction, so the channel answers from the moment the plug-in exists.
    RegisterMethodHandler();
}

// Stops the card watch when the plug-in and its channel go away.
ReaderConnectionPlugin::~ReaderConnectionPlugin() { cardbridge::cardWatch().stop(); }

void ReaderConnectionPlugin::RegisterMethodHandler() {
    // The handler needs nothing of this object, so it stays valid after the plug-in is gone.
    m_channel->SetMethodCallHandler([](const hostkit::MethodCall& call, std::unique_ptr<hostkit::MethodResult> result) {
        cardbridge::HandleChannelCall(call, std::move(result));
    });
}

// C linkage and default visibility give the host an unmangled symbol to look up; it only forwards
// to the static registration.
void ReaderConnectionPluginRegisterWithRegistrar(hostkit::PluginRegistrar* registrar) {
    ReaderConnectionPlugin::RegisterWithRegistrar(registrar);
}
