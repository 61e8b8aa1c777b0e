// SPDX-License-Identifier: GPL-3.0-or-later
#include "host_native_channel.h"

#include <stdexcept>

#include "base/texts.h"

using hostkit::EncodableMap;
using hostkit::EncodableValue;

namespace {

// Builds the exception that createFile throws: the shared file-creation text followed by the
// reason, passed to std::runtime_error as toStdString's UTF-8.
std::runtime_error fileCreationFailure(const QString& reason) {
    return std::runtime_error((SharedText::fileCreationError + reason).toStdString());
}

}  // namespace

HostNativeChannel::HostNativeChannel(hostkit::BinaryMessenger* messenger) : m_channel(messenger, channelName) {}

std::optional<QString> HostNativeChannel::getIncomingFiles() const {
    const hostkit::InvokeResult reply = m_channel.invokeMethod("GetIncomingFiles");
    // A failed call, an answer that is not a string and an empty string all give nullopt, so a
    // returned path is never empty.
    const auto* path = reply.ok() ? std::get_if<std::string>(&reply.value()) : nullptr;
    if (!path || path->empty()) return std::nullopt;
    return QString::fromStdString(*path);
}

QString HostNativeChannel::createFile(const QString& fileName, const QString& dirPath) const {
    const hostkit::InvokeResult reply = m_channel.invokeMethod(
        "CreateFile",
        EncodableValue(EncodableMap{{"file", fileName.toStdString()}, {"dir_path", dirPath.toStdString()}}));
    // An error answer throws with the channel's message, and an ok answer that is not a string
    // throws with a fixed reason.
    if (!reply.ok()) throw fileCreationFailure(QString::fromStdString(reply.error().message));
    const auto* path = std::get_if<std::string>(&reply.value());
    if (!path) throw fileCreationFailure(QStringLiteral("неверный ответ"));
    return QString::fromStdString(*path);
}

bool HostNativeChannel::isBluetoothEnabled() const {
    const hostkit::InvokeResult reply = m_channel.invokeMethod("IsBluetoothEnabled");
    // Anything but an ok answer holding true reads as disabled, a failed call included.
    const auto* enabled = reply.ok() ? std::get_if<bool>(&reply.value()) : nullptr;
    return enabled && *enabled;
}
