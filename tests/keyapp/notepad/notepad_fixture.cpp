// SPDX-License-Identifier: GPL-3.0-or-later
#include "notepad_fixture.h"

#include <QRandomGenerator>
#include <algorithm>

#include "card_utils/connection_flow.h"
#include "notepad/notepad_flows.h"
#include "reader_secrets.h"

namespace {

// Builds the one-table, one-record shape both helpers below share: a text title and a secret
// value, in a table with a fixed name.
QList<NotepadTable> tableWithValue(const QString& title, const QString& value) {
    NotepadRecord record;
    record.fields = {{QStringLiteral("Название"), title, NotepadColumnType::TypeText},
                     {QStringLiteral("Пароль"), value, NotepadColumnType::TypeSecret}};
    return {NotepadTable{QStringLiteral("Таблица"), {record}}};
}

// Printable characters that bzip2 cannot squeeze much, the same in every run.
const QString& noise() {
    static const QString text = [] {
        QRandomGenerator generator(20261217);
        QString characters(20000, QChar());
        // bounded(94) yields 0 to 93, so each character falls in 33 to 126, the printable ASCII
        // range without the space.
        for (QChar& character : characters) character = QChar(33 + static_cast<int>(generator.bounded(94)));
        return characters;
    }();
    return text;
}

// Measures the stored copy by wrapping the tables in a throwaway Notepad whose other fields keep
// their defaults.
int storedSize(const QList<NotepadTable>& tables) {
    Notepad notepad;
    notepad.tables = tables;
    return notepad.storedCopy().size();
}

}  // namespace

QList<NotepadTable> tablesNamed(const QString& title, int noiseLength) {
    // With no noise the value is a short fixed word; otherwise it is the first noiseLength
    // characters of the shared noise, so equal lengths always give equal values.
    return tableWithValue(title, noiseLength == 0 ? QStringLiteral("секрет") : noise().left(noiseLength));
}

QList<NotepadTable> tablesWithStoredSize(int size) {
    const QString& text = noise();
    const auto tablesWith = [&text](int salt, int length) {
        return tableWithValue(QString::number(salt), text.mid(salt, length));
    };
    // Binary search for the shortest prefix whose stored copy reaches size bytes, over 0 to 10000
    // characters (half the noise, so the salted windows below still fit); e.g. it first tries 5000
    // and moves low to 5001 if that copy is still too small. It relies on the stored size not
    // shrinking as the prefix grows.
    int low = 0;
    int high = text.size() / 2;
    while (low < high) {
        const int middle = (low + high) / 2;
        if (storedSize(tablesWith(0, middle)) < size)
            low = middle + 1;
        else
            high = middle;
    }
    // bzip2's sizes step unevenly: other texts of about that length fill the gaps.
    for (int salt = 0; salt < 100; ++salt) {
        // Each salt shifts the window into the noise and changes the title, and the 16 lengths
        // around the found one are tried, 1600 candidates in all; the first exact hit is rebuilt
        // and returned.
        for (int length = std::max(0, low - 8); length < low + 8; ++length) {
            if (storedSize(tablesWith(salt, length)) == size) return tablesWith(salt, length);
        }
    }
    // When no candidate hits the size exactly, the test is marked failed but goes on with an empty
    // list.
    ADD_FAILURE() << "no notepad is stored in exactly " << size << " bytes";
    return {};
}

// With the PIN cached for deviceSerial, flows reach the card without a scripted PIN prompt.
NotepadDeviceTest::NotepadDeviceTest() { plantCachedPin(m_reader, testPin, deviceSerial); }

QByteArray NotepadDeviceTest::deviceBytes(int offset, int size) {
    // A lost reader is recorded as a failure, and the read is still tried so the test goes on.
    EXPECT_TRUE(checkAndReconnectReader(m_context));
    return m_reader.readerReadNote(offset, size);
}

void NotepadDeviceTest::writeDevice(int offset, const QByteArray& bytes) {
    EXPECT_TRUE(checkAndReconnectReader(m_context));
    // Any nonzero result from the write counts as a failure.
    EXPECT_EQ(m_reader.readerWriteNote(offset, bytes), 0);
}

QList<NotepadTable> NotepadDeviceTest::reopenedTables() {
    // A fresh open through the normal flow, so the tables come from what the card holds and not
    // from a page's memory; a failed open gives an empty list.
    const auto notepad = NotepadOpen(m_context);
    EXPECT_TRUE(notepad) << "the notepad did not open";
    return notepad ? notepad->tables : QList<NotepadTable>();
}

int NotepadDeviceTest::countOf(const std::string& method) const {
    // Counts how often the in-process card logged a call with exactly that name.
    const auto methods = m_card.methods();
    return static_cast<int>(std::count(methods.begin(), methods.end(), method));
}
