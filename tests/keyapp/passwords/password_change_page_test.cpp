// SPDX-License-Identifier: GPL-3.0-or-later
// The change page offscreen with a stand-in device: the tries left of the secret it asks for first.

#include "passwords/password_change_page.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>

#include "device_fixture.h"
#include "recording_shell.h"
#include "widgets/buttons.h"
#include "widgets/entry_field.h"

namespace {

// Each test gets its own temporary directory, so the settings file the page may write lives only
// as long as the test.
class PasswordChangePageTest : public DeviceFixture {
protected:
    ScreenContext screen() {
        return ScreenContext{m_shell, m_shell, m_context, m_settings, m_applSettings, &m_messenger};
    }

    QTemporaryDir m_dir;
    // m_dir is declared before m_settings, so the directory exists by the time the settings file
    // path is taken from it.
    QSettings m_settings{m_dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat};
    ApplSettings m_applSettings;
    RecordingShell m_shell;
};

TEST_F(PasswordChangePageTest, TheCurrentFieldShowsItsTriesAndTheCountFollowsAWrongEntry) {
    // The connect has to answer 0 before the page is built, so the first thing the page shows
    // comes from a connected device.
    ASSERT_EQ(m_reader.readerConnect(m_ui), 0);
    PasswordChangePage page(screen(), PasChangeMode::changePIN);
    page.show();
    // Before any wrong entry the current secret's field shows three tries left.
    EXPECT_EQ(page.currentField()->triesLeftText(), QStringLiteral("Осталось попыток: 3"));

    page.currentField()->edit()->setText(QStringLiteral("0000"));
    page.newField()->edit()->setText(QStringLiteral("5678"));
    page.repetitionField()->edit()->setText(QStringLiteral("5678"));
    // The error message is registered before the click because the refusal is shown while the
    // click is handled.
    m_ui.expectMessage(QStringLiteral("Ошибка"), QStringLiteral("Ошибка: Неверный пароль. Осталось попыток:  2"));
    page.okButton()->click();
    EXPECT_EQ(page.currentField()->triesLeftText(), QStringLiteral("Осталось попыток: 2"));
    // pops stays at zero when the shell was never asked to leave the page.
    EXPECT_EQ(m_shell.pops, 0) << "a refused change keeps the page";
}

}  // namespace
