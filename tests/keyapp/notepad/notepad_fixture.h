// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtest/gtest.h>

#include <QList>
#include <QString>
#include <string>

#include "base/card_context.h"
#include "card_secrets.h"
#include "in_process_card.h"
#include "notepad/notepad.h"
#include "reader_connection/reader_connection.h"
#include "scripted_interaction.h"

inline const QString deviceSerial = QStringLiteral("56524C00000001");
inline const QString damagedQuestion = QStringLiteral(
    "Данные блокнота повреждены! Работа с блокнотом возможна после его очистки!\r\nУдалить все данные блокнота?");
inline const QString clearWarning =
    QStringLiteral("Внимание! Все данные блокнота будут удалены!\r\nНажмите 'ОК' для подтверждения действия.");

// A notepad of one table with one record whose title is `title`; with noiseLength, its second field holds that many
// characters that compress badly, so that its stored copy takes several write commands.
QList<NotepadTable> tablesNamed(const QString& title, int noiseLength = 0);
// Tables whose stored copy is exactly `size` bytes long.
QList<NotepadTable> tablesWithStoredSize(int size);

// The notepad flows and storage against an in-process virtual card, with the PIN cached for it as after a start.
class NotepadDeviceTest : public ::testing::Test {
protected:
    NotepadDeviceTest();

    // Bytes of the device's notepad area, read with the PIN.
    QByteArray deviceBytes(int offset, int size);
    void writeDevice(int offset, const QByteArray& bytes);
    // What a new opening of the notepad reads.
    QList<NotepadTable> reopenedTables();
    int countOf(const std::string& method) const;

    InProcessCard m_card;
    ReaderConnection m_reader{&m_card, [](int) {}};
    ScriptedInteraction m_ui;
    QList<GroupRecord> m_groups;
    CardContext m_context{m_ui, m_ui, m_reader, m_groups, [](int) {}};
};
