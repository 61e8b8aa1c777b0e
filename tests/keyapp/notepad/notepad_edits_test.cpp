// What the notepad page does with the record screen's result, and the storage meter's figures.
#include "notepad/notepad_edits.h"

#include <gtest/gtest.h>

#include "notepad/notepad.h"

namespace {

NotepadRecord titled(const QString& title) {
    NotepadRecord record;
    record.fields = {{QStringLiteral("Название"), title, NotepadColumnType::TypeText}};
    return record;
}

TEST(NotepadEdits, TheRecordScreensResultChangesTheTableAsItsModeSays) {
    const NotepadRecord emptyRecord;
    NotepadRecord blankFields;
    blankFields.fields = {{QString(), QString(), NotepadColumnType::TypeSecret}};
    const struct {
        const char* name;
        NotepadRecordMode mode;
        std::optional<NotepadRecord> result;
        bool changed;
        QStringList titles;
    } cases[] = {
        {"create with a record appends it", NotepadRecordMode::ModeRecCreate, titled("new"), true, {"a", "b", "new"}},
        {"create with an empty record", NotepadRecordMode::ModeRecCreate, emptyRecord, false, {"a", "b"}},
        {"create with blank fields only", NotepadRecordMode::ModeRecCreate, blankFields, false, {"a", "b"}},
        {"create without a result", NotepadRecordMode::ModeRecCreate, std::nullopt, false, {"a", "b"}},
        {"edit with a record replaces it", NotepadRecordMode::ModeRecEdit, titled("new"), true, {"a", "new"}},
        {"edit with an empty record", NotepadRecordMode::ModeRecEdit, emptyRecord, false, {"a", "b"}},
        {"edit without a result removes it", NotepadRecordMode::ModeRecEdit, std::nullopt, true, {"a"}},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        NotepadTable table{QStringLiteral("T"), {titled("a"), titled("b")}};
        EXPECT_EQ(applyRecordResult(table, 1, entry.mode, entry.result), entry.changed);
        QStringList titles;
        for (const NotepadRecord& record : table.records) titles << record.fields.first().value;
        EXPECT_EQ(titles, entry.titles);
    }
}

TEST(NotepadEdits, AnEditOfARecordNoLongerThereChangesNothing) {
    NotepadTable table{QStringLiteral("T"), {titled("a")}};
    EXPECT_FALSE(applyRecordResult(table, 1, NotepadRecordMode::ModeRecEdit, std::nullopt));
    EXPECT_FALSE(applyRecordResult(table, -1, NotepadRecordMode::ModeRecEdit, titled("x")));
    EXPECT_EQ(table.records.size(), 1);
}

TEST(NotepadEdits, TheFieldDialogProposesTheNextNumber) {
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
        {{0, 6209, QStringLiteral("too long")}, true, QStringLiteral("too long")},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.use.storedBytes);
        EXPECT_EQ(entry.use.warns(), entry.warns);
        EXPECT_EQ(entry.use.text().replace(QChar(0xA0), QLatin1Char(' ')), entry.text);
    }
}

TEST(NotepadEdits, TheMeasuredSizeIsTheStoredCopysAndThePlainBytesAreWiped) {
    Notepad notepad;
    notepad.tables = {NotepadTable{QStringLiteral("Почта"), {titled("login"), titled("пароль")}}};
    QByteArray encoding = notepad.toArrayInt();
    EXPECT_EQ(storedCopySize(encoding), notepad.storedCopy().size());
    EXPECT_TRUE(encoding.isEmpty());
}

}  // namespace
