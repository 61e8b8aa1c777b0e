// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <chrono>

// Puts a text on the system clipboard by way of the clipboard plug-in. Each call starts and returns at once; nobody
// waits for the reply.
class CopyTextPlatform {
public:
    virtual ~CopyTextPlatform() = default;
    virtual void setCopyText(const QString& text) = 0;
    // The text is taken off the clipboard again after clearAfter (zero: only when the application quits) and on
    // clearCopiedSecret, each time only while the clipboard still holds it. Where nothing is kept to clear, a plain
    // copy.
    virtual void setCopySecret(const QString& text, std::chrono::seconds) { setCopyText(text); }
    virtual void clearCopiedSecret() {}
};
