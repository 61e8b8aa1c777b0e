// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The process's log while this object lives: every message of Qt's logging, the card plug-in's entries among them
// (category "virel.cardbridge"), as one line in the log file. Standard error gets warnings and worse, as without a
// log, and every message when the environment sets VIREL_LOG_STDERR=1. Made before, and dropped after, whatever logs
// from threads of its own (the plug-in host).
class AppLog {
public:
    // No file when filePath is empty. A file past its size limit is moved aside to filePath + ".1" first.
    explicit AppLog(const QString& filePath);
    ~AppLog();
    AppLog(const AppLog&) = delete;
    AppLog& operator=(const AppLog&) = delete;

    // keyapp's log file in the user's data folder of the application.
    static QString defaultPath();
};
