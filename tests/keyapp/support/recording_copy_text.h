#pragma once

#include <QStringList>

#include "copy_text/copy_text_platform_interface.h"

// Records what a screen puts on the clipboard.
class RecordingCopyText : public CopyTextPlatform {
public:
    explicit RecordingCopyText(QStringList& copied) : m_copied(copied) {}
    void setCopyText(const QString& text) override { m_copied.append(text); }

private:
    QStringList& m_copied;
};
