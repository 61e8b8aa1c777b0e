// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <optional>

#include "work_mode.h"

class QSettings;

namespace SettingsKey {
inline constexpr char askNullPasPhr[] = "askNullPasPhr";
inline constexpr char askRepeatPasPhr[] = "askRepeatPasPhr";
inline constexpr char darkTheme[] = "darkTheme";
inline constexpr char defWorkMode[] = "defWorkMode";
inline constexpr char defDirPath[] = "defDirPath";
inline constexpr char lockIdleMinutes[] = "lockIdleMinutes";
inline constexpr char clipboardClearSeconds[] = "clipboardClearSeconds";
// Holds the notepad's record template; read and written by the notepad only.
inline constexpr char defNoteRecord[] = "defNoteRecord";
// The folder the file pickers showed last, where the next one opens.
inline constexpr char lastDirPath[] = "lastDirPath";
}  // namespace SettingsKey

struct ApplSettings {
    bool askNullPasPhr = true;
    bool askRepeatPasPhr = true;
    bool darkTheme = false;
    WorkMode defWorkMode = WorkMode::ModeDS;
    std::optional<QString> defDirPath;
    // 0: never.
    int lockIdleMinutes = 10;
    // How long a secret copied from the notepad stays on the clipboard; 0: until something else replaces it.
    int clipboardClearSeconds = 30;
};

// What the settings page offers for the two delays.
inline constexpr int maxLockIdleMinutes = 1440;
inline constexpr int maxClipboardClearSeconds = 3600;

// Missing keys give the defaults above.
ApplSettings getSavedSettings(const QSettings& store);

// The stored "darkTheme", or nothing when it was never set (then the system's choice stands).
std::optional<bool> getSavedDarkTheme(const QSettings& store);

// "WorkMode.ModeTT" and back; an unknown text reads as ModeDS, the default.
QString workModeSettingText(WorkMode mode);
WorkMode workModeFromSettingText(const QString& text);
