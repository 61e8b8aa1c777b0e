// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <stdexcept>

// A workbook that cannot be read, written or taken as a notepad, with the text the user is to read.
class WorkbookError : public std::runtime_error {
public:
    explicit WorkbookError(const QString& message) : std::runtime_error(message.toStdString()) {}

    QString text() const { return QString::fromStdString(what()); }
};
