// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>

#include "base/appl_settings.h"

namespace {

// Each test gets an INI store in its own temporary directory, so stored values never carry between
// tests. m_dir must stay declared before m_store, whose file path is taken from it during
// construction.
class SettingsTest : public ::testing::Test {
protected:
    QTemporaryDir m_dir;
    QSettings m_store{m_dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat};
};

TEST_F(SettingsTest, FreshStoreGivesTheDefaults) {
    const ApplSettings settings = getSavedSettings(m_store);
    EXPECT_TRUE(settings.askNullPasPhr);
    EXPECT_TRUE(settings.askRepeatPasPhr);
    EXPECT_FALSE(settings.darkTheme);
    EXPECT_EQ(settings.defWorkMode, WorkMode::ModeDS);
    EXPECT_FALSE(settings.defDirPath.has_value());
    EXPECT_EQ(settings.lockIdleMinutes, 10);
    EXPECT_EQ(settings.clipboardClearSeconds, 30);
    // No stored theme gives no value, unlike a stored false, which StoredValuesAreRead checks
    // last.
    EXPECT_FALSE(getSavedDarkTheme(m_store).has_value());
}

// A delay edited by hand into something unusable gives the default rather than a lock that never or always comes.
TEST_F(SettingsTest, DelaysAreReadWithinTheirRange) {
    // Both delays get the same stored value. 0 and 1440 are kept by both, and 3600 only by the
    // seconds. A negative or non-numeric value gives each its default of 10 minutes or 30 seconds.
    const struct {
        QVariant stored;
        int minutes;
        int seconds;
    } cases[] = {
        {0, 0, 0}, {1, 1, 1}, {1440, 1440, 1440}, {3600, 10, 3600}, {-1, 10, 30}, {QStringLiteral("скоро"), 10, 30},
    };
    for (const auto& item : cases) {
        m_store.setValue(SettingsKey::lockIdleMinutes, item.stored);
        m_store.setValue(SettingsKey::clipboardClearSeconds, item.stored);
        const ApplSettings settings = getSavedSettings(m_store);
        // The stored value is printed so a failing row can be told apart.
        EXPECT_EQ(settings.lockIdleMinutes, item.minutes) << item.stored.toString().toStdString();
        EXPECT_EQ(settings.clipboardClearSeconds, item.seconds) << item.stored.toString().toStdString();
    }
}

TEST_F(SettingsTest, StoredValuesAreRead) {
    m_store.setValue(SettingsKey::askNullPasPhr, false);
    m_store.setValue(SettingsKey::askRepeatPasPhr, false);
    m_store.setValue(SettingsKey::darkTheme, false);
    // The mode is stored as the text workModeSettingText gives, prefix included.
    m_store.setValue(SettingsKey::defWorkMode, QStringLiteral("WorkMode.ModeGR"));
    m_store.setValue(SettingsKey::defDirPath, QStringLiteral("/home/user/Документы"));
    // sync writes the file, and a second QSettings on the same file reads it back, so the values
    // come from disk rather than from m_store's memory.
    m_store.sync();
    QSettings reread(m_store.fileName(), QSettings::IniFormat);

    const ApplSettings settings = getSavedSettings(reread);
    EXPECT_FALSE(settings.askNullPasPhr);
    EXPECT_FALSE(settings.askRepeatPasPhr);
    EXPECT_EQ(settings.defWorkMode, WorkMode::ModeGR);
    EXPECT_EQ(settings.defDirPath, QStringLiteral("/home/user/Документы"));
    // Stored as false: the light theme even when the desktop is dark.
    EXPECT_EQ(getSavedDarkTheme(reread), std::optional<bool>(false));
}

TEST(WorkModeText, EachModeRoundTripsAndUnknownTextGivesTheDefault) {
    const struct {
        WorkMode mode;
        const char* text;
    } cases[] = {{WorkMode::ModeDS, "WorkMode.ModeDS"},
                 {WorkMode::ModeTT, "WorkMode.ModeTT"},
                 {WorkMode::ModeGR, "WorkMode.ModeGR"},
                 {WorkMode::ModeUnknown, "WorkMode.ModeUnknown"}};
    for (const auto& entry : cases) {
        EXPECT_EQ(workModeSettingText(entry.mode), QLatin1String(entry.text));
        EXPECT_EQ(workModeFromSettingText(QLatin1String(entry.text)), entry.mode);
    }
    // Text without the "WorkMode." prefix is not recognised and gives ModeDS, the same default a
    // fresh store shows.
    EXPECT_EQ(workModeFromSettingText(QStringLiteral("ModeTT")), WorkMode::ModeDS);
}

}  // namespace
