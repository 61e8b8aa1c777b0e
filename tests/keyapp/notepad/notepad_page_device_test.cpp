// SPDX-License-Identifier: GPL-3.0-or-later
// Leaving the notepad page with unsaved changes, against an in-process virtual card: the page closes only after a
// successful save; after a failed one it stays with its changes and the error shown.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>

#include "expected_texts.h"
#include "gui_helpers.h"
#include "notepad/notepad_flows.h"
#include "notepad/notepad_page.h"
#include "notepad/storage_meter.h"
#include "notepad_fixture.h"
#include "recording_shell.h"
#include "widgets/app_bar.h"

namespace {

class NotepadPageDeviceTest : public NotepadDeviceTest {
protected:
    // Deletes the pages the shell recorded as pushed, so screens opened during a test do not
    // outlive it.
    ~NotepadPageDeviceTest() override { qDeleteAll(m_shell.pushed); }

    // Opens the notepad from the card through the normal flow and builds the page around it; the
    // page also gets the in-process card.
    NotepadPage& openPage() {
        auto notepad = NotepadOpen(m_context);
        EXPECT_TRUE(notepad);
        m_page = std::make_unique<NotepadPage>(
            ScreenContext{m_shell, m_shell, m_context, m_settings, m_applSettings, &m_card}, std::move(notepad));
        return *m_page;
    }

    QTemporaryDir m_dir;
    // Settings live in a file inside a temporary directory that goes away with the fixture, so no
    // test touches real settings.
    QSettings m_settings{m_dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat};
    ApplSettings m_applSettings;
    RecordingShell m_shell;
    std::unique_ptr<NotepadPage> m_page;
};

TEST_F(NotepadPageDeviceTest, AFailedSaveOnLeavingKeepsThePageAndItsChanges) {
    NotepadPage& page = openPage();
    // One byte more than the 6209 bytes the card offers, as the expected error states, so this
    // save must fail.
    const QList<NotepadTable> tooLarge = tablesWithStoredSize(6210);
    page.notepad().tables = tooLarge;
    page.notepad().modified = true;
    // The save question is answered with the default, so a save is tried and its failure reported.
    m_ui.expectMessage(QStringLiteral("Предупреждение"), saveQuestion)
        .expectMessage(QStringLiteral("Ошибка"),
                       QStringLiteral("Блокнот слишком велик для сохранения на носитель: в сжатом виде 6210 байт, "
                                      "на носителе для него 6209 байт"));
    // Leaving after a failed save must neither pop the page nor drop the in-memory changes.
    page.leave();
    EXPECT_EQ(m_shell.pops, 0) << "the page stays open";
    EXPECT_EQ(page.notepad().tables, tooLarge);
    EXPECT_TRUE(page.notepad().modified);
    EXPECT_TRUE(page.appBar()->hasTitleWarning());
    // The meter measures in the background; once it is done and warns, its figure must match the
    // failed copy's 6210 bytes.
    ASSERT_TRUE(waitUntil([&] { return !page.storageMeter()->isMeasuring() && page.storageMeter()->use().warns(); }));
    EXPECT_EQ(page.storageMeter()->use().storedBytes, 6210);

    // A notepad small enough to fit: leaving again asks, saves, and only then closes the page.
    const QList<NotepadTable> fitting = tablesNamed(QStringLiteral("уходя"));
    page.notepad().tables = fitting;
    m_ui.expectMessage(QStringLiteral("Предупреждение"), saveQuestion)
        .expectMessage(QStringLiteral("Сообщение"), QStringLiteral("Блокнот сохранён на носителе"));
    page.leave();
    EXPECT_EQ(m_shell.pops, 1) << "saved, so the page closes";
    EXPECT_FALSE(page.notepad().modified);
    m_ui.expectAllShown();
    // Reading back from the card shows the save reached the device, not only the page's memory.
    EXPECT_EQ(reopenedTables(), fitting);
}

TEST_F(NotepadPageDeviceTest, TheSaveButtonSavesAndTheWarningGoes) {
    NotepadPage& page = openPage();
    page.notepad().tables = tablesNamed(QStringLiteral("кнопка"));
    page.notepad().modified = true;
    m_ui.expectMessage(QStringLiteral("Сообщение"), QStringLiteral("Блокнот сохранён на носителе"));
    // The warning line's own save button saves without the save question; only the success message
    // is scripted.
    page.warningSaveButton()->click();
    EXPECT_FALSE(page.notepad().modified);
    EXPECT_FALSE(page.warningLine()->isVisibleTo(&page));
    EXPECT_FALSE(page.appBar()->hasTitleWarning());
    m_ui.expectAllShown();
    // Compared with a fresh read so the card and the page are known to agree.
    EXPECT_EQ(reopenedTables(), page.notepad().tables);
}

}  // namespace
