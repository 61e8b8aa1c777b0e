// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <optional>

// What flows need of the platform besides dialogs: the pickers, hand-offs to other applications and the wake lock.
// The desktop implements it with its own dialogs and services; tests script it.
class PlatformServices {
public:
    virtual ~PlatformServices() = default;

    // Keeps the screen awake while on, so that a long device operation is not interrupted by the screen saver.
    virtual void setWakeLock(bool on) = 0;

    // A cancelled picker answers nothing; a hand-off answers the platform's error text when it failed and nothing
    // when the file was handed over. Pickers open in the last folder used unless told otherwise.
    virtual std::optional<QString> chooseOpenFile(const QString& title) = 0;
    // Does not ask about an existing file: the flow does, with mayReplaceFile. A suggested bare name is proposed in
    // the last folder used.
    virtual std::optional<QString> chooseSaveFile(const QString& title, const QString& suggestedPath) = 0;
    // startDir: where the picker opens; empty: the last folder used.
    virtual std::optional<QString> chooseDirectory(const QString& title, const QString& startDir) = 0;
    virtual std::optional<QString> shareFile(const QString& path, const QString& mimeType) = 0;
    virtual std::optional<QString> viewFile(const QString& path) = 0;
    virtual void openUrl(const QString& url) = 0;
};
