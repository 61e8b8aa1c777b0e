// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>

// Where the screens hear that the token in use changed: the reader client connected another serial number, or forgot
// the device. What a screen shows or chose of the token that left (its groups, the GR choice, its serial number) is
// stale from then on.
class DeviceChanges : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    // serialNumber: the token in use now; empty when none.
    void deviceChanged(const QString& serialNumber);
    // The card of the token whose secrets were cached left its reader; the secrets are wiped already.
    void cachedDeviceLeft();
};
