// SPDX-License-Identifier: GPL-3.0-or-later
#include "copy_text.h"

#include "copy_text_method_channel.h"

// The default platform sends each call over the messenger's "copy_text" channel.
CopyText::CopyText(hostkit::BinaryMessenger* messenger)
    : m_platform(std::make_unique<MethodChannelCopyText>(messenger)) {}

// Takes ownership of any other CopyTextPlatform in place of the channel.
CopyText::CopyText(std::unique_ptr<CopyTextPlatform> platform) : m_platform(std::move(platform)) {}

void CopyText::setCopyText(const QString& text) { m_platform->setCopyText(text); }

void CopyText::setCopySecret(const QString& text, std::chrono::seconds clearAfter) {
    // A platform that does not override setCopySecret makes this a plain copy.
    m_platform->setCopySecret(text, clearAfter);
}

void CopyText::clearCopiedSecret() { m_platform->clearCopiedSecret(); }
