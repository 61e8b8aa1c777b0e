// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <optional>

#include "hostkit/channel_client.h"

// The host application's own channel on the phone platforms. This platform has no such host: the application
// never calls it here (no incoming files, result paths built by the application, no Bluetooth check).
class HostNativeChannel {
public:
    static constexpr char channelName[] = "ru.virel.nx/native";

    explicit HostNativeChannel(hostkit::BinaryMessenger* messenger);

    // The path of a file another application asked this one to open, or nothing.
    std::optional<QString> getIncomingFiles() const;
    // The full path of a new empty file; throws std::runtime_error("Ошибка создания файла: ...") on an error answer.
    QString createFile(const QString& fileName, const QString& dirPath) const;
    bool isBluetoothEnabled() const;

private:
    hostkit::ChannelClient m_channel;
};
