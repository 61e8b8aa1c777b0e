// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings_model.h"

#include <QSettings>

// Begins as a copy of the application's values, but the default directory is taken from what is
// saved in the store and not from current.
SettingsModel::SettingsModel(QSettings& store, const ApplSettings& current) : m_store(store), m_values(current) {
    m_values.defDirPath = getSavedSettings(store).defDirPath;
}

// sync after each setValue writes the change out at once, instead of whenever QSettings would
// flush on its own.
void SettingsModel::store(const char* key, const QVariant& value) {
    m_store.setValue(QLatin1String(key), value);
    m_store.sync();
}

void SettingsModel::setAskNullPasPhr(bool on) {
    m_values.askNullPasPhr = on;
    store(SettingsKey::askNullPasPhr, on);
}

void SettingsModel::setAskRepeatPasPhr(bool on) {
    m_values.askRepeatPasPhr = on;
    store(SettingsKey::askRepeatPasPhr, on);
}

void SettingsModel::setDarkTheme(bool on) {
    m_values.darkTheme = on;
    store(SettingsKey::darkTheme, on);
}

void SettingsModel::setDefWorkMode(WorkMode mode) {
    m_values.defWorkMode = mode;
    // The mode is stored as the text from workModeSettingText, not as the enum's number.
    store(SettingsKey::defWorkMode, workModeSettingText(mode));
}

void SettingsModel::setLockIdleMinutes(int minutes) {
    m_values.lockIdleMinutes = minutes;
    store(SettingsKey::lockIdleMinutes, minutes);
}

void SettingsModel::setClipboardClearSeconds(int seconds) {
    m_values.clipboardClearSeconds = seconds;
    store(SettingsKey::clipboardClearSeconds, seconds);
}

void SettingsModel::setDefDirPath(const QString& path) {
    m_values.defDirPath = path;
    store(SettingsKey::defDirPath, path);
}
