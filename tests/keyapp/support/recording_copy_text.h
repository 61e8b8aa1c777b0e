// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QStringList>
#include <chrono>

#include "copy_text/copy_text_platform_interface.h"

// Records what a screen puts on the clipboard, and the delay after which each copy made as a secret is to leave it.
class RecordingCopyText : public CopyTextPlatform {
public:
    explicit RecordingCopyText(QStringList& copied, QList<std::chrono::seconds>* secretDelays = nullptr)
        : m_copied(copied), m_secretDelays(secretDelays) {}
    void setCopyText(const QString& text) override { m_copied.append(text); }
    void setCopySecret(const QString& text, std::chrono::seconds clearAfter) override {
        m_copied.append(text);
        if (m_secretDelays) m_secretDelays->append(clearAfter);
    }

private:
    QStringList& m_copied;
    QList<std::chrono::seconds>* m_secretDelays;
};
