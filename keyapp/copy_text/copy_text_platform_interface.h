#pragma once

#include <QString>

// Puts a text on the system clipboard by way of the clipboard plug-in.
class CopyTextPlatform {
public:
    virtual ~CopyTextPlatform() = default;
    // Starts the call and returns at once; nobody waits for the reply.
    virtual void setCopyText(const QString& text) = 0;
};
