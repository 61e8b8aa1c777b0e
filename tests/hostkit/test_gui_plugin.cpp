// SPDX-License-Identifier: GPL-3.0-or-later
// A plug-in whose channel, "hostkit_test_gui", is delivered on the GUI thread.
#include <hostkit/method_channel.h>
#include <hostkit/plugin_registrar.h>

#include <QCoreApplication>
#include <QThread>

// A test plug-in whose entry builds a method channel delivered on the GUI thread and hands the
// plug-in to the registrar. Its handler answers onGuiThread with whether it runs on the
// application object's thread, echoes the arguments of echo, and reports anything else as not
// implemented.
class TestGuiPlugin : public hostkit::Plugin {
public:
    static void RegisterWithRegistrar(hostkit::PluginRegistrar* registrar);

    explicit TestGuiPlugin(std::unique_ptr<hostkit::MethodChannel> channel) : m_channel(std::move(channel)) {
        m_channel->SetMethodCallHandler(
            [](const hostkit::MethodCall& call, std::unique_ptr<hostkit::MethodResult> result) {
                if (call.method_name() == "onGuiThread") {
                    const QCoreApplication* application = QCoreApplication::instance();
                    // Answers false when no application object exists, so a call made without one
                    // cannot pass as a GUI-thread call.
                    result->Success(application && QThread::currentThread() == application->thread());
                } else if (call.method_name() == "echo") {
                    result->Success(*call.arguments());
                } else {
                    result->NotImplemented();
                }
            });
    }

private:
    std::unique_ptr<hostkit::MethodChannel> m_channel;
};

void TestGuiPlugin::RegisterWithRegistrar(hostkit::PluginRegistrar* registrar) {
    auto channel = std::make_unique<hostkit::MethodChannel>(
        registrar->messenger(), "hostkit_test_gui", &hostkit::StandardCodec::instance(), hostkit::DeliveryThread::Gui);
    registrar->AddPlugin(std::make_unique<TestGuiPlugin>(std::move(channel)));
}

// The C-linkage name is the class name followed by RegisterWithRegistrar, the form the loader
// looks up when given a class name.
extern "C" void TestGuiPluginRegisterWithRegistrar(hostkit::PluginRegistrar* registrar) {
    TestGuiPlugin::RegisterWithRegistrar(registrar);
}
