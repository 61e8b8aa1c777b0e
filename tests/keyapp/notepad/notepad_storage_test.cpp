// SPDX-License-Identifier: GPL-3.0-or-later
// The notepad in the device's two slots, through the reader client, the real card plug-in and library, and an
// in-process virtual card (12448-byte notepad area: slots of 6209 bytes at 30 and 6239).
#include <gtest/gtest.h>

#include "card_utils/connection_flow.h"
#include "notepad/notepad.h"
#include "notepad/notepad_flows.h"
#include "notepad_fixture.h"

namespace {

// The second slot starts where the first one ends: 30 + 6209 = 6239. The tests read the 30 bytes
// before the first slot as the header.
constexpr int slotSize = 6209;
constexpr int secondSlot = 30 + slotSize;

// A fresh device opens as an empty notepad whose header names slot 0. That is why the first save
// in the tests below goes to slot 1.
TEST_F(NotepadDeviceTest, FirstOpeningPreparesBothSlots) {
    const auto notepad = NotepadOpen(m_context);
    ASSERT_TRUE(notepad);
    EXPECT_TRUE(notepad->isEmpty());
    EXPECT_EQ(notepad->slotSize, slotSize);
    EXPECT_EQ(notepad->header.currentSlot, 0);
    EXPECT_EQ(notepad->header.firstSlotOffset, 30);
    EXPECT_EQ(notepad->header.secondSlotOffset, secondSlot);
    EXPECT_EQ(notepad->cardSerial, deviceSerial);
    // A device that was never switched opens under the PIN policy.
    EXPECT_EQ(notepad->policy, NotepadPolicyMode::ModePolicyPIN);
}

TEST_F(NotepadDeviceTest, SavesAlternateBetweenTheSlots) {
    auto notepad = NotepadOpen(m_context);
    ASSERT_TRUE(notepad);
    // These are the slot numbers the header must name after three saves in a row: 1, then 2, then
    // 1 again. Each save lands in the slot the previous save did not use.
    for (const int slot : {1, 2, 1}) {
        SCOPED_TRACE(slot);
        notepad->tables = tablesNamed(QStringLiteral("save %1").arg(slot));
        // The change is marked by hand so the save has a flag to clear; the check after the save
        // expects it to be false.
        notepad->modified = true;
        m_ui.expectMessage(QStringLiteral("Сообщение"), QStringLiteral("Блокнот сохранён на носителе"));
        ASSERT_TRUE(SaveNotepad(m_context, *notepad));
        EXPECT_FALSE(notepad->modified);

        // This is the header expected after the save: the current slot, both slot offsets and a
        // trailing 0. It is compared as spaced hex so that a failure shows which byte differs.
        NotepadHeader expected{slot, 30, secondSlot, 0};
        EXPECT_EQ(deviceBytes(0, 30).toHex(' '), expected.toArrayInt().toHex(' '));
        const QByteArray copy = notepad->storedCopy();
        // Slot 1 lies at offset 30 and slot 2 at secondSlot. The stored copy must sit at the start
        // of the slot just named, byte for byte.
        EXPECT_EQ(deviceBytes(slot == 1 ? 30 : secondSlot, copy.size()), copy);
        // Opening the device again must give back exactly the tables that were saved.
        EXPECT_EQ(reopenedTables(), notepad->tables);
    }
}

TEST_F(NotepadDeviceTest, ACopyOfExactlyTheSlotIsWrittenAndOneByteMoreIsNot) {
    auto notepad = NotepadOpen(m_context);
    ASSERT_TRUE(notepad);
    // The stored copy comes to 6210 bytes, one more than the slot, which matches the 6210 in the
    // expected message.
    notepad->tables = tablesWithStoredSize(slotSize + 1);
    notepad->modified = true;
    // The header and both slots are snapshotted so the test can show that the refused save wrote
    // nothing anywhere.
    const QByteArray before = deviceBytes(0, 30 + 2 * slotSize);
    // The record of card calls is emptied so that the WriteNote count below covers only this save.
    m_card.clearMethods();
    m_ui.expectMessage(QStringLiteral("Ошибка"),
                       QStringLiteral("Блокнот слишком велик для сохранения на носитель: в сжатом виде 6210 байт, "
                                      "на носителе для него 6209 байт"));
    // The refusal leaves modified set, issues no WriteNote and leaves every byte of the notepad
    // area as it was.
    EXPECT_FALSE(SaveNotepad(m_context, *notepad));
    EXPECT_TRUE(notepad->modified);
    EXPECT_EQ(countOf("WriteNote"), 0);
    EXPECT_EQ(deviceBytes(0, 30 + 2 * slotSize), before);

    // A stored copy of exactly 6209 bytes fits and is saved, so the limit is inclusive.
    notepad->tables = tablesWithStoredSize(slotSize);
    m_ui.expectMessage(QStringLiteral("Сообщение"), QStringLiteral("Блокнот сохранён на носителе"));
    ASSERT_TRUE(SaveNotepad(m_context, *notepad));
    EXPECT_EQ(reopenedTables(), notepad->tables);
}

// The first read takes 256 bytes: three of tag and length and 253 of compressed data.
TEST_F(NotepadDeviceTest, CompressedDataPast253BytesTakesASecondRead) {
    // 253 compressed bytes plus the 3 of tag and length fill the first 256-byte read exactly. 254
    // bytes leave one byte for a second read.
    for (const int compressed : {253, 254}) {
        SCOPED_TRACE(compressed);
        auto notepad = NotepadOpen(m_context);
        ASSERT_TRUE(notepad);
        // The stored size counts the 3 bytes of tag and length, hence compressed + 3.
        notepad->tables = tablesWithStoredSize(compressed + 3);
        m_ui.expectMessage(QStringLiteral("Сообщение"), QStringLiteral("Блокнот сохранён на носителе"));
        ASSERT_TRUE(SaveNotepad(m_context, *notepad));
        // The call record is cleared after the save so that only the reads made by reopening are
        // counted.
        m_card.clearMethods();
        EXPECT_EQ(reopenedTables(), notepad->tables);
        // The header, then the slot.
        EXPECT_EQ(countOf("ReadNote"), compressed == 253 ? 2 : 3);
    }
}

// One way of corrupting a saved notepad: the given bytes are written straight onto the device at
// the offset.
struct Damage {
    const char* name;
    int offset;
    QByteArray bytes;
};

TEST_F(NotepadDeviceTest, DamagedNotepadIsOfferedForClearingOnly) {
    const QByteArray tooLong = QByteArray::fromHex("F1") + QByteArray::fromHex("1843");  // N + 3 = slot + 1
    // Each entry targets a different check: the header checksum at offset 2, the slot tag at the
    // slot's first byte, a length field that claims more than the slot, and compressed data inside
    // the slot.
    const Damage damages[] = {
        {"header checksum", 2, QByteArray::fromHex("1F")},
        {"slot tag", 30, QByteArray::fromHex("F0")},
        {"compressed length past the slot", 30, tooLong},
        {"compressed data", 40, QByteArray(8, '\x55')},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.name);
        // From a cleared device the save goes into the first slot, where the damage is made.
        ASSERT_TRUE(checkAndReconnectReader(m_context));
        // Clearing must report 0 so that each round starts from the same empty device.
        ASSERT_EQ(m_reader.readerClearNote(), 0);
        auto notepad = NotepadOpen(m_context);
        ASSERT_TRUE(notepad);
        notepad->tables = tablesNamed(QStringLiteral("до повреждения"));
        m_ui.expectMessage(QStringLiteral("Сообщение"), QStringLiteral("Блокнот сохранён на носителе"));
        ASSERT_TRUE(SaveNotepad(m_context, *notepad));
        // The bytes go onto the device directly, past the notepad code, so that only the reading
        // side meets the damage.
        writeDevice(damage.offset, damage.bytes);

        // If the offer to clear is refused, the open fails and the damaged bytes stay where they
        // were.
        m_ui.expectMessage(QStringLiteral("Ошибка"), damagedQuestion, Interaction::answerCancel);
        EXPECT_FALSE(NotepadOpen(m_context));
        EXPECT_EQ(deviceBytes(damage.offset, damage.bytes.size()), damage.bytes);

        // If the offer is accepted, the device is cleared: the open succeeds with an empty notepad
        // and the header becomes 30 zero bytes.
        m_ui.expectMessage(QStringLiteral("Ошибка"), damagedQuestion, Interaction::answerOk);
        const auto cleared = NotepadOpen(m_context);
        ASSERT_TRUE(cleared);
        EXPECT_TRUE(cleared->isEmpty());
        EXPECT_EQ(deviceBytes(0, 30), QByteArray(30, '\0'));
        // This checks that every scripted message was shown before the next damage is tried.
        m_ui.expectAllShown();
    }
}

TEST_F(NotepadDeviceTest, ANotepadIsSavedOnlyToTheDeviceItWasReadFrom) {
    auto notepad = NotepadOpen(m_context);
    ASSERT_TRUE(notepad);
    notepad->tables = tablesNamed(QStringLiteral("чужой"));
    // The open notepad now claims another device's serial. The save asks for that device and
    // writes nothing once the user cancels.
    notepad->cardSerial = QStringLiteral("56524C00000002");
    m_card.clearMethods();
    m_ui.expectMessage(QStringLiteral("Ошибка"),
                       QStringLiteral("Не то устройство ВИРЕЛ. \r\nПодключите устройство ВИРЕЛ, с которым работали "
                                      "(серийный номер 56524C00000002), и нажмите кнопку 'ОК'"),
                       Interaction::answerCancel);
    EXPECT_FALSE(SaveNotepad(m_context, *notepad));
    EXPECT_EQ(countOf("WriteNote"), 0);
}

TEST_F(NotepadDeviceTest, CopiesCarryTheStoredNotepadAsItLies) {
    Notepad source;
    QByteArray nothing;
    ASSERT_TRUE(checkAndReconnectReader(m_context));
    // Before any save the device holds no notepad, so DublNoteGet still returns 0 and hands back
    // an empty copy.
    EXPECT_EQ(source.DublNoteGet(nothing, m_reader), 0);
    EXPECT_TRUE(nothing.isEmpty());

    auto notepad = NotepadOpen(m_context);
    ASSERT_TRUE(notepad);
    notepad->tables = tablesNamed(QStringLiteral("копия"));
    m_ui.expectMessage(QStringLiteral("Сообщение"), QStringLiteral("Блокнот сохранён на носителе"));
    ASSERT_TRUE(SaveNotepad(m_context, *notepad));
    // Saved twice: the copy comes from the second slot.
    m_ui.expectMessage(QStringLiteral("Сообщение"), QStringLiteral("Блокнот сохранён на носителе"));
    ASSERT_TRUE(SaveNotepad(m_context, *notepad));

    QByteArray copy;
    ASSERT_TRUE(checkAndReconnectReader(m_context));
    ASSERT_EQ(source.DublNoteGet(copy, m_reader), 0);
    // The copy is 256 bytes, one read's worth, and begins with the notepad's stored copy.
    EXPECT_EQ(copy.size(), 256);
    EXPECT_TRUE(copy.startsWith(notepad->storedCopy()));

    // The copy is written to a cleared device so that nothing of the earlier saves remains.
    ASSERT_EQ(m_reader.readerClearNote(), 0);
    Notepad target;
    // A copy one byte larger than the slot is refused with copyDoesNotFit.
    EXPECT_EQ(target.DublNoteSet(QByteArray(slotSize + 1, '\xF1'), m_reader), NotepadResult::copyDoesNotFit);
    ASSERT_EQ(target.DublNoteSet(copy, m_reader), 0);
    // After the copy is written, the device's first byte must be 1, and reopening gives the
    // source's tables.
    EXPECT_EQ(deviceBytes(0, 1), QByteArray(1, '\x01'));
    EXPECT_EQ(reopenedTables(), notepad->tables);
}

TEST_F(NotepadDeviceTest, ClearingEmptiesTheDeviceAndTheOpenNotepad) {
    auto notepad = NotepadOpen(m_context);
    ASSERT_TRUE(notepad);
    notepad->tables = tablesNamed(QStringLiteral("удаляемая"));
    m_ui.expectMessage(QStringLiteral("Сообщение"), QStringLiteral("Блокнот сохранён на носителе"));
    ASSERT_TRUE(SaveNotepad(m_context, *notepad));
    // The flag is set again so the test can show that clearing resets it.
    notepad->modified = true;

    m_ui.expectMessage(QStringLiteral("Предупреждение"), clearWarning, Interaction::answerCancel);
    // Cancelling the warning makes clearing return false, with no password asked.
    EXPECT_FALSE(callClearNote(m_context, *notepad));
    // Confirming the warning leads to the erase password prompt and then to the message that
    // everything was deleted.
    m_ui.expectMessage(QStringLiteral("Предупреждение"), clearWarning)
        .expectPasswordPrompt(PasMode::ModeClear, {testErasePassword})
        .expectMessage(QStringLiteral("Сообщение"), QStringLiteral("Все данные из Блокнота удалены"));
    ASSERT_TRUE(callClearNote(m_context, *notepad));
    EXPECT_TRUE(notepad->isEmpty());
    EXPECT_FALSE(notepad->modified);
    // The slot size survives the clear, so later saves are still checked against 6209.
    EXPECT_EQ(notepad->slotSize, slotSize);
    EXPECT_EQ(deviceBytes(0, 30), QByteArray(30, '\0'));

    // The cleared notepad saves like a new one.
    notepad->tables = tablesNamed(QStringLiteral("после очистки"));
    m_ui.expectMessage(QStringLiteral("Сообщение"), QStringLiteral("Блокнот сохранён на носителе"));
    ASSERT_TRUE(SaveNotepad(m_context, *notepad));
    // After the clear the save goes to slot 1, as it does on a fresh device.
    EXPECT_EQ(notepad->header.currentSlot, 1);
    EXPECT_EQ(reopenedTables(), notepad->tables);
}

// After the switch the open notepad's next save asks for the notepad password, and so does the next opening.
TEST_F(NotepadDeviceTest, PolicySwitchMakesTheNextSaveAskForTheNotepadPassword) {
    auto notepad = NotepadOpen(m_context);
    ASSERT_TRUE(notepad);
    const QString warning = QStringLiteral(
        "Внимание! Будет изменена политика доступа к Блокноту!\r\nНажмите 'ОК' для подтверждения действия.");
    // Switching the policy needs the warning confirmed and the PUK entered.
    m_ui.expectMessage(QStringLiteral("Предупреждение"), warning)
        .expectPasswordPrompt(PasMode::ModePUK, {testPuk})
        .expectMessage(QStringLiteral("Сообщение"),
                       QStringLiteral("Доступ к Блокноту по дополнительному паролю включён"));
    ASSERT_TRUE(ChangeNotepadPolicyButPress(m_context, *notepad));
    EXPECT_EQ(notepad->policy, NotepadPolicyMode::ModePolicyNote);

    notepad->tables = tablesNamed(QStringLiteral("под паролем"));
    m_ui.expectPasswordPrompt(PasMode::ModePasNote, {testNotePassword})
        .expectMessage(QStringLiteral("Сообщение"), QStringLiteral("Блокнот сохранён на носителе"));
    ASSERT_TRUE(SaveNotepad(m_context, *notepad));
    // Once the card is reinserted, opening the notepad asks for the notepad password again.
    m_card.reinsert();
    m_ui.expectPasswordPrompt(PasMode::ModePasNote, {testNotePassword});
    const auto reopened = NotepadOpen(m_context);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->tables, notepad->tables);

    // Switching back also takes the warning and the PUK, and returns the notepad to the PIN
    // policy.
    m_ui.expectMessage(QStringLiteral("Предупреждение"), warning)
        .expectPasswordPrompt(PasMode::ModePUK, {testPuk})
        .expectMessage(QStringLiteral("Сообщение"),
                       QStringLiteral("Доступ к Блокноту по дополнительному паролю выключен"));
    ASSERT_TRUE(ChangeNotepadPolicyButPress(m_context, *notepad));
    EXPECT_EQ(notepad->policy, NotepadPolicyMode::ModePolicyPIN);
}

TEST_F(NotepadDeviceTest, LeavingWithChangesSavesFirstAndStaysWhenTheSaveFails) {
    auto notepad = NotepadOpen(m_context);
    ASSERT_TRUE(notepad);
    // With no changes, leaving is allowed and no question is shown.
    EXPECT_TRUE(mayLeaveNotepad(m_context, *notepad));
    notepad->tables = tablesWithStoredSize(slotSize + 1);
    notepad->modified = true;
    const QString question = QStringLiteral("Сохранить на носитель внесённые изменения?");
    // Cancelling the save question still lets the user leave; no save is attempted.
    m_ui.expectMessage(QStringLiteral("Предупреждение"), question, Interaction::answerCancel);
    EXPECT_TRUE(mayLeaveNotepad(m_context, *notepad));
    // Accepting the question starts a save that is too large. The save fails, so leaving is
    // refused and the changes stay marked.
    m_ui.expectMessage(QStringLiteral("Предупреждение"), question)
        .expectMessage(QStringLiteral("Ошибка"),
                       QStringLiteral("Блокнот слишком велик для сохранения на носитель: в сжатом виде 6210 байт, "
                                      "на носителе для него 6209 байт"));
    EXPECT_FALSE(mayLeaveNotepad(m_context, *notepad));
    EXPECT_TRUE(notepad->modified);

    notepad->tables = tablesNamed(QStringLiteral("уходя"));
    m_ui.expectMessage(QStringLiteral("Предупреждение"), question)
        .expectMessage(QStringLiteral("Сообщение"), QStringLiteral("Блокнот сохранён на носителе"));
    // A save that fits lets the user leave, and the device then holds the tables.
    EXPECT_TRUE(mayLeaveNotepad(m_context, *notepad));
    EXPECT_EQ(reopenedTables(), notepad->tables);
}

}  // namespace
