// SPDX-License-Identifier: GPL-3.0-or-later
// Every way out of the application asks what would be lost, as the back arrow does: the window's close button, Ctrl+Q
// and the desktop session ending, against the real device plug-in on the program's private rig.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <functional>
#include <memory>
#include <tuple>

#include "app/my_app.h"
#include "app/page_stack.h"
#include "app_rig.h"
#include "base/card_context.h"
#include "gui_helpers.h"
#include "main_page/file_operation.h"
#include "main_page/file_pipeline.h"
#include "main_page/main_page.h"
#include "notepad/notepad_flows.h"
#include "notepad/notepad_page.h"
#include "qt_printers.h"
#include "reader_connection/reader_connection.h"

namespace {

const QString warningTitle = QStringLiteral("Предупреждение");
const QString saveQuestion = QStringLiteral("Сохранить на носитель внесённые изменения?");
const QString savedText = QStringLiteral("Блокнот сохранён на носителе");
const QString fileQuestion =
    QStringLiteral("Операция с файлом ещё выполняется. Прервать её? Незавершённый файл будет удалён.");

enum class WayOut { CloseButton, CtrlQ, SessionEnd };

std::string wayName(WayOut way) {
    switch (way) {
        case WayOut::CloseButton:
            return "CloseButton";
        case WayOut::CtrlQ:
            return "CtrlQ";
        case WayOut::SessionEnd:
            return "SessionEnd";
    }
    return {};
}

// The user takes the way out. True when the application goes: the window closed, or the session was let end.
bool takeWayOut(MyApp& app, WayOut way) {
    switch (way) {
        case WayOut::CloseButton:
            // The window system's close, as the title bar's button sends it.
            app.windowHandle()->close();
            break;
        case WayOut::CtrlQ:
            app.activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(&app, deadlineMs));
            QTest::keyClick(&app, Qt::Key_Q, Qt::ControlModifier);
            break;
        case WayOut::SessionEnd: {
            bool kept = false;
            app.sessionEnding(true, [&kept] { kept = true; });
            return !kept;
        }
    }
    // A cancelled action may still be returning: the window closes after it.
    return waitUntil([&app] { return !app.isVisible(); }, 5000);
}

class CloseAsksTest : public ShellRigTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ShellRigTest::SetUp());
        m_app = std::make_unique<MyApp>(m_host->messenger(),
                                        std::make_unique<ReaderConnection>(m_host->messenger(), [](int) {}), m_settings,
                                        &m_ui, &m_ui);
        m_mainPage = startOverUsb(*m_app);
        ASSERT_NE(m_mainPage, nullptr);
    }

    void TearDown() override {
        m_ui.expectAllShown();
        m_app.reset();
        m_host.reset();
    }

    // The notepad with a table added and not saved: the red unsaved mark shows.
    NotepadPage* notepadWithNewTable() {
        pickMenuEntry(*m_mainPage, QStringLiteral("Блокнот"));
        auto* page = qobject_cast<NotepadPage*>(m_app->navigator().top());
        if (!page) return nullptr;
        page->notepad().tables.append(NotepadTable{QStringLiteral("Почта"), {}});
        page->notepad().modified = true;
        return page;
    }

    // The tables the device's notepad holds, read afresh by a client of its own, as after a restart.
    QList<NotepadTable> storedTables() {
        ReaderConnection reader(m_host->messenger(), [](int) {});
        QList<GroupRecord> groups;
        CardContext context{m_ui, m_ui, reader, groups, [](int) {}};
        m_ui.expectPasswordPrompt(PasMode::ModePIN, {testPin});
        const std::unique_ptr<Notepad> notepad = NotepadOpen(context);
        return notepad ? notepad->tables : QList<NotepadTable>{};
    }

    QTemporaryDir m_dir;
    QSettings m_settings{m_dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat};
    std::unique_ptr<MyApp> m_app;
    MainPage* m_mainPage = nullptr;
};

// What the user answers the notepad's question on the way out, and what follows.
struct NotepadCase {
    const char* name;
    QString answer;
    bool goes;   // the application quits
    bool saved;  // the table is on the device
};

const NotepadCase notepadCases[] = {
    {"YesSavesWithThePin", Interaction::answerOk, true, true},
    {"NoDiscards", Interaction::answerCancel, true, false},
    {"EscapeKeepsTheWindow", Interaction::answerDismissed, false, false},
};

class UnsavedNotepadTest : public CloseAsksTest,
                           public ::testing::WithParamInterface<std::tuple<WayOut, NotepadCase>> {};

TEST_P(UnsavedNotepadTest, AsksTheBackArrowsQuestion) {
    const auto& [way, item] = GetParam();
    NotepadPage* page = notepadWithNewTable();
    ASSERT_NE(page, nullptr);
    // The PIN went with a lock meanwhile: the save asks for it.
    m_app->readerConnection().dropCachedSecrets();
    m_ui.expectMessage(warningTitle, saveQuestion, item.answer);
    if (item.saved)
        m_ui.expectPasswordPrompt(PasMode::ModePIN, {testPin}).expectMessage(QStringLiteral("Сообщение"), savedText);

    EXPECT_EQ(takeWayOut(*m_app, way), item.goes);
    m_ui.expectAllShown();
    EXPECT_EQ(page->notepad().modified, !item.saved);
    const QList<NotepadTable> saved{NotepadTable{QStringLiteral("Почта"), {}}};
    EXPECT_EQ(storedTables(), item.saved ? saved : QList<NotepadTable>{}) << "on the device after a restart";
    if (item.goes) return;
    EXPECT_TRUE(m_app->isVisible());
    EXPECT_EQ(m_app->navigator().top(), page) << "the notepad stays open with its table";
    EXPECT_EQ(page->notepad().tables.size(), 1);
}

INSTANTIATE_TEST_SUITE_P(WaysOut, UnsavedNotepadTest,
                         ::testing::Combine(::testing::Values(WayOut::CloseButton, WayOut::CtrlQ, WayOut::SessionEnd),
                                            ::testing::ValuesIn(notepadCases)),
                         [](const auto& info) {
                             return wayName(std::get<0>(info.param)) + std::get<1>(info.param).name;
                         });

// The dialogs of a file operation, which take the way out while the file is half done.
class QuittingMidway : public ScriptedInteraction {
public:
    std::function<void()> atSecondChunk;

    void updateFileProgress(double fraction, int secondsLeft) override {
        ScriptedInteraction::updateFileProgress(fraction, secondsLeft);
        if (progressFractions().size() == 2 && atSecondChunk) atSecondChunk();
    }
};

class WayOutTest : public CloseAsksTest, public ::testing::WithParamInterface<WayOut> {
protected:
    // Encrypts a new file of size bytes into output, asking through ui; the operation's own answer.
    bool encryptNewFile(QuittingMidway& ui, const QString& source, const QString& output, qint64 size) {
        QFile file(source);
        if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(size, 'x')) != size) {
            ADD_FAILURE() << "cannot write " << source.toStdString();
            return false;
        }
        file.close();
        QList<GroupRecord> groups;
        CardContext context{ui, ui, m_app->readerConnection(), groups, [](int) {}, nullptr, &m_app->pendingWork()};
        FilePipeline pipeline;
        const FileJob job{EncOperation::OpEncrypt,
                          source,
                          size,
                          output,
                          mapWorkMode(WorkMode::ModeDS, SecretText(QStringLiteral("фраза")), {}),
                          false};
        return runFileJob(context, job, pipeline);
    }
};

TEST_P(WayOutTest, NothingPendingGoesWithoutAQuestion) {
    EXPECT_TRUE(takeWayOut(*m_app, GetParam()));
    EXPECT_TRUE(m_ui.shownOfKind(QStringLiteral("message")).size() == 1) << "only the start's PUK warning";
}

TEST_P(WayOutTest, ARunningFileOperationIsCancelledAndItsPartialOutputRemoved) {
    const WayOut way = GetParam();
    const QString source = m_dir.filePath(QStringLiteral("big.bin"));
    const QString output = m_dir.filePath(QStringLiteral("work/big.bin.vnx"));
    ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("work")));
    constexpr qint64 size = 40 * 1024;
    QuittingMidway ui;
    ui.expectMessage(warningTitle, QStringLiteral("Операция займёт приблизительно %1c. Продолжить?").arg(size / 1800))
        .expectMessage(warningTitle, fileQuestion);
    bool went = false;
    bool outputWasWritten = false;
    ui.atSecondChunk = [&] {
        outputWasWritten = QFileInfo(output).size() > 0;
        went = takeWayOut(*m_app, way);
    };
    EXPECT_FALSE(encryptNewFile(ui, source, output, size));
    ui.expectAllShown();
    EXPECT_TRUE(outputWasWritten);
    EXPECT_FALSE(QFileInfo::exists(output)) << "the partial output is removed";
    EXPECT_LT(ui.progressFractions().size(), 5) << "the operation stopped at the next chunk";
    EXPECT_TRUE(ui.shownOfKind(QStringLiteral("message")).size() == 2) << "no word that the operation stopped";
    EXPECT_FALSE(m_app->pendingWork().wouldBeLost());
    if (way == WayOut::SessionEnd) {
        EXPECT_TRUE(went);
    } else {
        EXPECT_TRUE(waitUntil([&] { return !m_app->isVisible(); }));
    }
}

// "Отмена" to the question keeps the operation running to its end.
TEST_P(WayOutTest, RefusingLetsTheFileOperationFinish) {
    const WayOut way = GetParam();
    const QString source = m_dir.filePath(QStringLiteral("kept.bin"));
    const QString output = m_dir.filePath(QStringLiteral("kept.bin.vnx"));
    constexpr qint64 size = 8 * 1024;
    QuittingMidway ui;
    ui.expectMessage(warningTitle, QStringLiteral("Операция займёт приблизительно %1c. Продолжить?").arg(size / 1800))
        .expectMessage(warningTitle, fileQuestion, Interaction::answerCancel);
    bool went = true;
    ui.atSecondChunk = [&] {
        if (way == WayOut::SessionEnd) {
            went = takeWayOut(*m_app, way);
        } else {
            // The question was refused: the window stays.
            went = false;
            if (way == WayOut::CloseButton)
                m_app->windowHandle()->close();
            else
                QTest::keyClick(m_app.get(), Qt::Key_Q, Qt::ControlModifier);
        }
    };
    m_app->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_app.get(), deadlineMs));
    EXPECT_TRUE(encryptNewFile(ui, source, output, size));
    ui.expectAllShown();
    EXPECT_FALSE(went);
    EXPECT_TRUE(m_app->isVisible());
    EXPECT_GT(QFileInfo(output).size(), size);
}

INSTANTIATE_TEST_SUITE_P(WaysOut, WayOutTest, ::testing::Values(WayOut::CloseButton, WayOut::CtrlQ, WayOut::SessionEnd),
                         [](const auto& info) { return wayName(info.param); });

}  // namespace
