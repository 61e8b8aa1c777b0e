// SPDX-License-Identifier: GPL-3.0-or-later
// The notepad through the real PC/SC path: the card plug-in, pcscd and virtual devices on the private rig.
#include "card_utils/connection_flow.h"
#include "device_rig.h"
#include "notepad/notepad_flows.h"
#include "reader_secrets.h"

namespace {

const QString secondDeviceSerial = QStringLiteral("56524C00000002");
const QString saved = QStringLiteral("Блокнот сохранён на носителе");

QList<NotepadTable> someTables() {
    NotepadRecord record;
    record.fields = {{QStringLiteral("Название"), QStringLiteral("Почта"), NotepadColumnType::TypeText},
                     {QStringLiteral("Скрытая информация"), QStringLiteral("пароль"), NotepadColumnType::TypeSecret}};
    return {NotepadTable{QStringLiteral("Личное"), {record}}, NotepadTable{QStringLiteral("Пустая"), {}}};
}

class NotepadRigTest : public FreshDeviceRigTest {};

// As after closing the application and starting it again with the device powered off in between.
TEST_F(NotepadRigTest, ASavedNotepadIsThereAfterARestart) {
    auto notepad = NotepadOpen(m_context);
    ASSERT_TRUE(notepad);
    notepad->tables = someTables();
    m_ui.expectMessage(QStringLiteral("Сообщение"), saved);
    ASSERT_TRUE(SaveNotepad(m_context, *notepad));

    rig().restart(1);
    ReaderConnection restarted(messenger(), [](int) {});
    CardContext context{m_ui, m_ui, restarted, m_groups, [](int) {}};
    m_ui.expectPasswordPrompt(PasMode::ModePIN, {testPin});
    const auto reopened = NotepadOpen(context);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->tables, someTables());
    EXPECT_EQ(reopened->header.currentSlot, 1);
}

// The PIN verified on another device since the notepad was opened carries its save neither there nor nowhere: with
// both attached it goes to the device it was read from, after that device's PIN.
TEST_F(NotepadRigTest, TheNotepadIsSavedOnlyIntoTheDeviceItWasReadFrom) {
    auto notepad = NotepadOpen(m_context);
    ASSERT_TRUE(notepad);
    notepad->tables = someTables();
    rig().remove(1);
    rig().insert(2);
    plantCachedPin(m_reader, testPin, secondDeviceSerial);
    m_ui.expectMessage(QStringLiteral("Ошибка"),
                       QStringLiteral("Не то устройство ВИРЕЛ. \r\nПодключите устройство ВИРЕЛ, с которым работали "
                                      "(серийный номер 56524C00000001), и нажмите кнопку 'ОК'"),
                       Interaction::answerCancel);
    EXPECT_FALSE(SaveNotepad(m_context, *notepad));

    // Taking the second device on drops every secret cached before, its own planted PIN included.
    m_ui.expectPasswordPrompt(PasMode::ModePIN, {testPin});
    ASSERT_TRUE(checkAndReconnectReader(m_context));
    EXPECT_EQ(m_reader.current_card_sn, secondDeviceSerial);
    EXPECT_EQ(m_reader.readerReadNote(0, 30), QByteArray(30, '\0'));
    m_reader.readerDisconnect();

    rig().insert(1);
    m_ui.expectPasswordPrompt(PasMode::ModePIN, {testPin}).expectMessage(QStringLiteral("Сообщение"), saved);
    ASSERT_TRUE(SaveNotepad(m_context, *notepad));
    EXPECT_EQ(m_reader.current_card_sn, QStringLiteral("56524C00000001"));
    const auto reread = NotepadOpen(m_context);
    ASSERT_TRUE(reread);
    EXPECT_EQ(reread->tables, someTables());
}

}  // namespace
