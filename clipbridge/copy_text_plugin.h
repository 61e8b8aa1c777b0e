// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <hostkit/method_channel.h>
#include <hostkit/plugin_registrar.h>

#include <QMimeData>
#include <QPointer>
#include <QTimer>
#include <memory>

// Puts texts the application hands over on the system clipboard ("copy_text" channel, GUI thread). A text handed over
// as a secret is taken off again after its delay, on "clearCopiedSecret" and when the plug-in goes, each time only
// while the clipboard still holds it.
class CopyTextPlugin : public hostkit::Plugin {
public:
    [[gnu::visibility("default")]] static void RegisterWithRegistrar(hostkit::PluginRegistrar* registrar);

    explicit CopyTextPlugin(std::unique_ptr<hostkit::MethodChannel> channel);
    ~CopyTextPlugin() override;

private:
    void RegisterMethodHandler();
    void onSetCopyText(const hostkit::MethodCall& call);
    // True when the secret was still there and is gone now.
    bool clearCopiedSecret();

    std::unique_ptr<hostkit::MethodChannel> m_channel;
    // The content the last secret went onto the clipboard in: the clipboard owns it and deletes it when anything
    // replaces it, so the secret itself is never kept or compared.
    QPointer<QMimeData> m_secret;
    QTimer m_clearTimer;
};

extern "C" [[gnu::visibility("default")]] void CopyTextPluginRegisterWithRegistrar(hostkit::PluginRegistrar* registrar);
