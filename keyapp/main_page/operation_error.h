#pragma once

#include <QString>
#include <stdexcept>

// A failure of a file or message operation. Its text form, what the user finally sees, is "Exception: " + message.
class OperationError : public std::runtime_error {
public:
    explicit OperationError(const QString& message) : std::runtime_error(message.toStdString()) {}

    QString message() const { return QString::fromStdString(what()); }
    QString textForm() const { return QStringLiteral("Exception: ") + message(); }
};

// The text form of any failure: an operation error's own, or "Exception: " + the text of any other.
QString failureText(const std::exception& failure);
