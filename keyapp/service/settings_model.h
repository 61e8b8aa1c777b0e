// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QVariant>

#include "base/appl_settings.h"

class QSettings;

// The settings page's values. Each change is stored at once; the application takes the values over only when the
// page closes.
class SettingsModel {
public:
    // current: the application's settings; the default directory is read from the store.
    SettingsModel(QSettings& store, const ApplSettings& current);

    const ApplSettings& values() const { return m_values; }

    void setAskNullPasPhr(bool on);
    void setAskRepeatPasPhr(bool on);
    void setDarkTheme(bool on);
    void setDefWorkMode(WorkMode mode);
    void setDefDirPath(const QString& path);
    void setLockIdleMinutes(int minutes);
    void setClipboardClearSeconds(int seconds);

private:
    void store(const char* key, const QVariant& value);

    QSettings& m_store;
    ApplSettings m_values;
};
