#pragma once

#include "copy_text_platform_interface.h"

namespace hostkit {
class BinaryMessenger;
}

inline constexpr char copyTextChannelName[] = "copy_text";

// The clipboard plug-in reached over its "copy_text" channel.
class MethodChannelCopyText : public CopyTextPlatform {
public:
    explicit MethodChannelCopyText(hostkit::BinaryMessenger* messenger);

    void setCopyText(const QString& text) override;

private:
    hostkit::BinaryMessenger* m_messenger;
};
