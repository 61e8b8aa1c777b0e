// SPDX-License-Identifier: GPL-3.0-or-later
// A save cut short after any of its APDUs, with the card's answer to that APDU delivered or lost: the notepad read
// afterwards is always the previous or the new one, whole. Saves after a failed one keep to the same rule.
#include <gtest/gtest.h>

#include "notepad/notepad_flows.h"
#include "notepad_fixture.h"

namespace {

// Enough for a stored copy of several write commands.
constexpr int noiseLength = 1000;

// Answers every question with its cancelling button and every prompt with a cancel, as a user would who found the
// card gone; remembers the errors shown.
class CancellingInteraction : public Interaction {
public:
    QStringList errors;

    QString showMessage(const QString& title, const QString& text, const QString&,
                        const QString& cancelLabel) override {
        if (title == QStringLiteral("Ошибка")) errors << text;
        return cancelLabel.isEmpty() ? answerOk : answerCancel;
    }
    void openNfcPrompt(std::function<void()>) override {}
    void closeNfcPrompt() override {}
    void openProgress(const QString&) override {}
    void closeProgress() override {}
    void openFileProgress(std::function<void()>) override {}
    void updateFileProgress(double, int) override {}
    void showSnackBar(const QString&, int) override {}
    QString chooseConnection(const QString&) override { return answerUsb; }
    bool showPasswordPrompt(PasMode, const std::function<int()>&,
                            const std::function<PromptVerdict(const SecretText&)>&) override {
        return false;
    }
};

class NotepadPowerCutTest : public NotepadDeviceTest {
protected:
    // Opens the notepad after the card came back; it must open without any error.
    std::unique_ptr<Notepad> reopen() {
        m_card.reinsert();
        m_cancelling.errors.clear();
        auto notepad = NotepadOpen(m_cut);
        EXPECT_TRUE(notepad) << m_cancelling.errors.join(QStringLiteral(" | ")).toStdString();
        EXPECT_TRUE(m_cancelling.errors.isEmpty()) << m_cancelling.errors.join(QStringLiteral(" | ")).toStdString();
        return notepad;
    }

    // Saves with the card pulled after `apdus` APDUs; true when the save reported success.
    bool saveCut(Notepad& notepad, const QString& title, int apdus, bool answerLost) {
        notepad.tables = tablesNamed(title, noiseLength);
        notepad.modified = true;
        m_card.cutAfter(apdus, answerLost);
        return SaveNotepad(m_cut, notepad);
    }

    // The notepad on the device is the one before or the one just saved, whole.
    void expectPreviousOrNew(const QList<NotepadTable>& previous, const Notepad& saved, bool savedOk) {
        const auto after = reopen();
        if (!after) return;
        if (savedOk)
            EXPECT_EQ(after->tables, saved.tables);
        else
            EXPECT_TRUE(after->tables == previous || after->tables == saved.tables)
                << "neither the previous nor the new notepad";
    }

    CancellingInteraction m_cancelling;
    CardContext m_cut{m_cancelling, m_ui, m_reader, m_groups, [](int) {}};
};

TEST_F(NotepadPowerCutTest, EveryCutLeavesThePreviousOrTheNewNotepad) {
    // A first copy in place, then the number of APDUs a whole save takes from a live connection.
    auto notepad = NotepadOpen(m_context);
    ASSERT_TRUE(notepad);
    notepad->tables = tablesNamed(QStringLiteral("исходная"), noiseLength);
    m_ui.expectMessage(QStringLiteral("Сообщение"), QStringLiteral("Блокнот сохранён на носителе"));
    ASSERT_TRUE(SaveNotepad(m_context, *notepad));
    const int start = m_card.apduCount();
    m_ui.expectMessage(QStringLiteral("Сообщение"), QStringLiteral("Блокнот сохранён на носителе"));
    ASSERT_TRUE(SaveNotepad(m_context, *notepad));
    const int saveApdus = m_card.apduCount() - start;
    ASSERT_GE(saveApdus, 4);

    for (const bool answerLost : {false, true}) {
        for (int cut = 1; cut <= saveApdus; ++cut) {
            SCOPED_TRACE(testing::Message() << "cut after APDU " << cut << (answerLost ? ", its answer lost" : ""));
            auto opened = reopen();
            ASSERT_TRUE(opened);
            const QList<NotepadTable> previous = opened->tables;
            const int previousSlot = opened->header.currentSlot;
            const bool saved = saveCut(*opened, QStringLiteral("первая %1").arg(cut), cut, answerLost);
            expectPreviousOrNew(previous, *opened, saved);
            if (saved) continue;
            // Whatever failed, the open notepad goes on naming the slot the device named before.
            if (!answerLost) {
                EXPECT_EQ(opened->header.currentSlot, previousSlot);
            }

            // The page stays open with the notepad whose save failed; each further save may be cut as well.
            for (int again = 1; again <= saveApdus; ++again) {
                SCOPED_TRACE(testing::Message() << "second save cut after APDU " << again);
                const auto before = reopen();
                ASSERT_TRUE(before);
                const bool savedAgain = saveCut(*opened, QStringLiteral("снова %1").arg(again), again, answerLost);
                expectPreviousOrNew(before->tables, *opened, savedAgain);
            }
            ASSERT_TRUE(reopen());
            opened->tables = tablesNamed(QStringLiteral("без обрыва"));
            EXPECT_TRUE(SaveNotepad(m_cut, *opened)) << m_cancelling.errors.join(QStringLiteral(" | ")).toStdString();
            const auto last = reopen();
            ASSERT_TRUE(last);
            EXPECT_EQ(last->tables, opened->tables);
        }
    }
}

// Pulled out at any APDU of an opening, the card is reported as lost, not as a damaged notepad; pulled out before the
// PIN the opening asks to connect it again.
TEST_F(NotepadPowerCutTest, ACardPulledOutWhileTheNotepadOpensIsReportedAsLost) {
    const QString lost = QStringLiteral("Связь с ВИРЕЛ прервалась. Подключите устройство и повторите операцию.");
    const QString reconnect = QStringLiteral(
        "Не удалось соединиться с устройством Вирел. \r\nПодключите устройство ВИРЕЛ и нажмите кнопку 'ОК'");
    auto notepad = NotepadOpen(m_context);
    ASSERT_TRUE(notepad);
    notepad->tables = tablesNamed(QStringLiteral("длинная"), noiseLength);
    m_ui.expectMessage(QStringLiteral("Сообщение"), QStringLiteral("Блокнот сохранён на носителе"));
    ASSERT_TRUE(SaveNotepad(m_context, *notepad));
    const int start = m_card.apduCount();
    ASSERT_TRUE(reopen());
    const int openingApdus = m_card.apduCount() - start;

    int lostReported = 0;
    for (int cut = 1; cut < openingApdus; ++cut) {
        SCOPED_TRACE(testing::Message() << "cut after APDU " << cut);
        m_card.reinsert();
        m_cancelling.errors.clear();
        m_card.cutAfter(cut, false);
        EXPECT_FALSE(NotepadOpen(m_cut));
        ASSERT_EQ(m_cancelling.errors.size(), 1) << m_cancelling.errors.join(QStringLiteral(" | ")).toStdString();
        const QString& shown = m_cancelling.errors.front();
        EXPECT_TRUE(shown == lost || shown == reconnect) << shown.toStdString();
        lostReported += shown == lost ? 1 : 0;
    }
    EXPECT_GT(lostReported, 0);
}

}  // namespace
