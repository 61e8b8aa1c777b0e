// SPDX-License-Identifier: GPL-3.0-or-later
// The record screen's result applied to the chosen table.
#include "notepad/notepad_edits.h"

#include <gtest/gtest.h>

namespace {

using Mode = NotepadRecordMode;

// One record with a single text field, "Название", holding the title.
NotepadRecord titled(const QString& title) {
    return NotepadRecord{{{QStringLiteral("Название"), title, NotepadColumnType::TypeText}}};
}

// Lists the first field's value of every record in the first table only.
QStringList titles(const Notepad& notepad) {
    QStringList titles;
    for (const NotepadRecord& record : notepad.tables.first().records) titles << record.fields.first().value;
    return titles;
}

// Each case starts from the records "а", "б" and targets table 0, row 1. A create appends at the
// end whatever the row, and an empty created record is dropped. An edit replaces the row, a
// field-less NotepadRecord{} leaves it as it was, and nullopt deletes it. The return value and
// notepad.modified must both be true exactly when the titles change.
TEST(NotepadEditsTest, RecordResultsChangeTheTableAsTheScreenAsks) {
    const NotepadRecord emptyRecord{{{QString(), QString(), NotepadColumnType::TypeText}}};
    const struct {
        const char* name;
        Mode mode;
        std::optional<NotepadRecord> result;
        QStringList expected;
    } cases[] = {
        {"new record", Mode::ModeRecCreate, titled("в"), {"а", "б", "в"}},
        {"new empty record", Mode::ModeRecCreate, emptyRecord, {"а", "б"}},
        {"edited record", Mode::ModeRecEdit, titled("Б"), {"а", "Б"}},
        {"edit left unchanged", Mode::ModeRecEdit, NotepadRecord{}, {"а", "б"}},
        {"deleted record", Mode::ModeRecEdit, std::nullopt, {"а"}},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        Notepad notepad;
        notepad.tables = {NotepadTable{QStringLiteral("T"), {titled("а"), titled("б")}}};
        const bool changed = item.expected != QStringList({"а", "б"});
        EXPECT_EQ(applyRecordResult(notepad, 0, item.mode, 1, item.result), changed);
        EXPECT_EQ(notepad.modified, changed);
        EXPECT_EQ(titles(notepad), item.expected);
    }
}

// Table 1 does not exist, and row 1 is past the one record of table 0, so both calls return false
// and leave modified unset.
TEST(NotepadEditsTest, PositionsOutsideTheNotepadChangeNothing) {
    Notepad notepad;
    notepad.tables = {NotepadTable{QStringLiteral("T"), {titled("а")}}};
    EXPECT_FALSE(applyRecordResult(notepad, 1, Mode::ModeRecCreate, 0, titled("б")));
    EXPECT_FALSE(applyRecordResult(notepad, 0, Mode::ModeRecEdit, 1, std::nullopt));
    EXPECT_FALSE(notepad.modified);
    EXPECT_EQ(titles(notepad), QStringList({"а"}));
}

TEST(NotepadEdits, TheFieldDialogProposesTheNextNumber) {
    // The proposal is the given count plus one.
    EXPECT_EQ(proposedFieldName(4), QStringLiteral("Поле №5"));
    EXPECT_EQ(proposedFieldName(0), QStringLiteral("Поле №1"));
}

TEST(NotepadEdits, TheMeterWarnsPastNinetyPercentOrWhenTheNotepadCannotBeStored) {
    const struct {
        StorageUse use;
        bool warns;
        QString text;
    } cases[] = {
        {{1234, 6209, {}}, false, QStringLiteral("1 234 из 6 209 байт (20 %)")},
        {{5588, 6209, {}}, false, QStringLiteral("5 588 из 6 209 байт (90 %)")},
        {{5589, 6209, {}}, true, QStringLiteral("5 589 из 6 209 байт (90 %)")},
        {{7000, 6209, {}}, true, QStringLiteral("7 000 из 6 209 байт (113 %)")},
        {{100, 4001, {}}, false, QStringLiteral("100 из 4 001 байта (2 %)")},
        {{0, 6209, QStringLiteral("too long")}, true, QStringLiteral("too long")},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.use.storedBytes);
        EXPECT_EQ(entry.use.warns(), entry.warns);
        // Digit groups are separated by U+00A0, swapped for plain spaces before comparing.
        EXPECT_EQ(entry.use.text().replace(QChar(0xA0), QLatin1Char(' ')), entry.text);
    }
}

// storedCopySize measures the stored copy from the plain encoding and empties the array it was
// given.
TEST(NotepadEdits, TheMeasuredSizeIsTheStoredCopysAndThePlainBytesAreWiped) {
    Notepad notepad;
    notepad.tables = {NotepadTable{QStringLiteral("Почта"), {titled("login"), titled("пароль")}}};
    QByteArray encoding = notepad.toArrayInt();
    EXPECT_EQ(storedCopySize(encoding), notepad.storedCopy().size());
    EXPECT_TRUE(encoding.isEmpty());
}

}  // namespace
