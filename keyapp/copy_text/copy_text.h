// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <memory>

#include "copy_text_platform_interface.h"

namespace hostkit {
class BinaryMessenger;
}

// What the screens use to hand the user a text to paste elsewhere.
class CopyText {
public:
    // Over the "copy_text" channel.
    explicit CopyText(hostkit::BinaryMessenger* messenger);
    explicit CopyText(std::unique_ptr<CopyTextPlatform> platform);

    void setCopyText(const QString& text);
    // See CopyTextPlatform.
    void setCopySecret(const QString& text, std::chrono::seconds clearAfter);
    void clearCopiedSecret();

private:
    std::unique_ptr<CopyTextPlatform> m_platform;
};
