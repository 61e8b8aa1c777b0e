// SPDX-License-Identifier: GPL-3.0-or-later
#include "appl_settings.h"

#include <QSettings>
#include <array>
#include <utility>

namespace {

// The texts stored under defWorkMode, one per WorkMode value; both conversions search this table
// from the top.
constexpr std::array<std::pair<WorkMode, const char*>, 4> workModeTexts{{
    {WorkMode::ModeDS, "WorkMode.ModeDS"},
    {WorkMode::ModeTT, "WorkMode.ModeTT"},
    {WorkMode::ModeGR, "WorkMode.ModeGR"},
    {WorkMode::ModeUnknown, "WorkMode.ModeUnknown"},
}};

bool readBool(const QSettings& store, const char* key, bool fallback) {
    // Only a missing key gives the fallback; a present value is taken through QVariant::toBool
    // whatever it holds.
    return store.contains(QLatin1String(key)) ? store.value(QLatin1String(key)).toBool() : fallback;
}

// A value edited by hand into something that is no number, or out of range, gives the default.
int readDelay(const QSettings& store, const char* key, int fallback, int max) {
    bool number = false;
    const int value = store.value(QLatin1String(key)).toInt(&number);
    // A missing key also fails toInt and gives the fallback; with max 1440, "90" gives 90, while
    // "-5", "2000" or "abc" give the fallback.
    return number && value >= 0 && value <= max ? value : fallback;
}

}  // namespace

QString workModeSettingText(WorkMode mode) {
    for (const auto& [value, text] : workModeTexts) {
        if (value == mode) return QString::fromLatin1(text);
    }
    // A mode not in the table answers an empty text.
    return {};
}

WorkMode workModeFromSettingText(const QString& text) {
    for (const auto& [value, name] : workModeTexts) {
        if (text == QLatin1String(name)) return value;
    }
    // Any text that matches no entry, the empty one included, gives the struct's default mode.
    return ApplSettings{}.defWorkMode;
}

ApplSettings getSavedSettings(const QSettings& store) {
    ApplSettings settings;
    settings.askNullPasPhr = readBool(store, SettingsKey::askNullPasPhr, settings.askNullPasPhr);
    settings.askRepeatPasPhr = readBool(store, SettingsKey::askRepeatPasPhr, settings.askRepeatPasPhr);
    settings.darkTheme = readBool(store, SettingsKey::darkTheme, settings.darkTheme);
    // defWorkMode and defDirPath change only when their keys are present; a stored empty text
    // still sets defDirPath, to an empty string, instead of leaving it unset.
    if (store.contains(QLatin1String(SettingsKey::defWorkMode)))
        settings.defWorkMode = workModeFromSettingText(store.value(QLatin1String(SettingsKey::defWorkMode)).toString());
    if (store.contains(QLatin1String(SettingsKey::defDirPath)))
        settings.defDirPath = store.value(QLatin1String(SettingsKey::defDirPath)).toString();
    settings.lockIdleMinutes =
        readDelay(store, SettingsKey::lockIdleMinutes, settings.lockIdleMinutes, maxLockIdleMinutes);
    settings.clipboardClearSeconds =
        readDelay(store, SettingsKey::clipboardClearSeconds, settings.clipboardClearSeconds, maxClipboardClearSeconds);
    return settings;
}

std::optional<bool> getSavedDarkTheme(const QSettings& store) {
    if (!store.contains(QLatin1String(SettingsKey::darkTheme))) return std::nullopt;
    // Unlike getSavedSettings, a missing key stays distinct from false.
    return store.value(QLatin1String(SettingsKey::darkTheme)).toBool();
}
