// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>
#include <cstdint>

#include "widgets/screen_context.h"

class QLabel;

// "Управление устройством": the serial number of the token in use, duplicate, wipe and, from version 18 on, a new DS
// key.
class DeviceSettingsPage : public QWidget {
    Q_OBJECT
public:
    // version: the connected device's version.
    DeviceSettingsPage(ScreenContext screen, int64_t version, QWidget* parent = nullptr);

private:
    // One device operation at a time.
    void runOnce(bool (*operation)(CardContext&));
    void showDeviceInUse(const QString& serialNumber);

    ScreenContext m_screen;
    QLabel* m_serialNumber;
    bool m_busy = false;
};
