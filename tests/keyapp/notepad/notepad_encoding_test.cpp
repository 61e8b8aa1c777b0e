// SPDX-License-Identifier: GPL-3.0-or-later
// The notepad's byte encoding, its stored header and the record template.
#include <gtest/gtest.h>
#include <zlib.h>

#include <QJsonDocument>
#include <QSettings>
#include <QTemporaryDir>

#include "notepad/notepad.h"
#include "notepad/notepad_template.h"

namespace {

using Type = NotepadColumnType;

// Spaces are removed first, so byte groups can be written spaced.
QByteArray hex(const char* text) { return QByteArray::fromHex(QByteArray(text).replace(' ', "")); }

// The span points into the QByteArray without copying and is valid only while that array lives.
std::span<const uint8_t> view(const QByteArray& bytes) {
    return {reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size())};
}

Notepad notepadOf(QList<NotepadTable> tables) {
    Notepad notepad;
    notepad.tables = std::move(tables);
    return notepad;
}

NotepadRecord recordOf(QList<NotepadRecordField> fields) { return NotepadRecord{std::move(fields)}; }

// One table "A", one record, one text field N = v.
Notepad workedExample() {
    return notepadOf({{QStringLiteral("A"), {recordOf({{QStringLiteral("N"), QStringLiteral("v"), Type::TypeText}})}}});
}

// Trace: F2 notepad with 0x12 = 18 bytes; F3 table with 15 bytes, name length 1 and "A"; F5 record
// with 9 bytes; field length 7, type 01, name length 1 "N", value length 1 "v". Lengths are 16-bit
// big-endian. The table's 15 is 2 + 1 for its name plus 3 + 9 for the record.
TEST(NotepadEncodingTest, WorkedExampleEncodesAndDecodesBack) {
    const QByteArray expected = hex("F2 00 12 F3 00 0F 00 01 41 F5 00 09 00 07 01 00 01 4E 00 01 76");
    EXPECT_EQ(workedExample().toArrayInt(), expected);
    Notepad decoded;
    ASSERT_TRUE(decoded.fromArrayInt(expected));
    EXPECT_EQ(decoded.tables, workedExample().tables);
}

struct RoundTrip {
    const char* name;
    Notepad notepad;
    QByteArray encoding;
};

// The type codes seen here are 01 text, 02 URL and 03 secret. A table holding nothing is just its
// 2-byte zero name length, and a field-less record is F5 00 00.
TEST(NotepadEncodingTest, EdgesEncodeAsSpeltAndDecodeBack) {
    const NotepadRecordField emptyField(QString(), QString(), Type::TypeSecret);
    const RoundTrip cases[] = {
        {"empty notepad", notepadOf({}), hex("F2 00 00")},
        {"table without name or records", notepadOf({{}}), hex("F2 00 05 F3 00 02 00 00")},
        {"record without fields", notepadOf({{QString(), {recordOf({})}}}), hex("F2 00 08 F3 00 05 00 00 F5 00 00")},
        {"field with empty name and value", notepadOf({{QString(), {recordOf({emptyField})}}}),
         hex("F2 00 0F F3 00 0C 00 00 F5 00 07 00 05 03 00 00 00 00")},
        // "Ссылка" is six letters and twelve bytes.
        {"cyrillic counted in bytes",
         notepadOf({{QString(), {recordOf({{QStringLiteral("Ссылка"), QString(), Type::TypeURL}})}}}),
         hex("F2 00 1B F3 00 18 00 00 F5 00 13 00 11 02 00 0C D0A1 D181 D18B D0BB D0BA D0B0 00 00")},
    };
    for (const RoundTrip& item : cases) {
        SCOPED_TRACE(item.name);
        // Both sides are compared as spaced hex, so a mismatch prints readable bytes.
        EXPECT_EQ(item.notepad.toArrayInt().toHex(' '), item.encoding.toHex(' '));
        Notepad decoded;
        ASSERT_TRUE(decoded.fromArrayInt(item.encoding));
        EXPECT_EQ(decoded.tables, item.notepad.tables);
    }
}

TEST(NotepadEncodingTest, BytesAfterTheNotepadAreIgnored) {
    Notepad decoded = workedExample();
    // The notepad's own length of 0 ends decoding, so the following bytes are never read and the
    // earlier tables are replaced by none.
    EXPECT_TRUE(decoded.fromArrayInt(hex("F2 00 00 F3 FF 00 12")));
    EXPECT_TRUE(decoded.tables.isEmpty());
}

struct Malformed {
    const char* name;
    QByteArray bytes;
};

// Every declared length of the worked example one past what follows it, wrong tags and type codes, stray bytes.
TEST(NotepadEncodingTest, MalformedInputIsRejectedAndLeavesNoTables) {
    // Each decode starts from the worked example's tables, so the check that tables are empty
    // proves a failed decode clears them. The "one byte short" and "stray byte" cases leave a
    // single byte that cannot hold another element.
    const Malformed cases[] = {
        {"nothing", QByteArray()},
        {"two bytes", hex("F2 00")},
        {"wrong tag", hex("F3 00 00")},
        {"notepad length past the end", hex("F2 00 13 F3 00 0F 00 01 41 F5 00 09 00 07 01 00 01 4E 00 01 76")},
        {"table length past the end", hex("F2 00 12 F3 00 10 00 01 41 F5 00 09 00 07 01 00 01 4E 00 01 76")},
        {"table name past the table", hex("F2 00 05 F3 00 02 00 01")},
        {"table length below its name length", hex("F2 00 04 F3 00 01 00")},
        {"record length past the end", hex("F2 00 12 F3 00 0F 00 01 41 F5 00 0A 00 07 01 00 01 4E 00 01 76")},
        {"field length past the record", hex("F2 00 12 F3 00 0F 00 01 41 F5 00 09 00 08 01 00 01 4E 00 01 76")},
        {"field length short of its content", hex("F2 00 12 F3 00 0F 00 01 41 F5 00 09 00 06 01 00 01 4E 00 01 76")},
        {"name past the field", hex("F2 00 12 F3 00 0F 00 01 41 F5 00 09 00 07 01 00 05 4E 00 01 76")},
        {"value past the field", hex("F2 00 12 F3 00 0F 00 01 41 F5 00 09 00 07 01 00 01 4E 00 02 76")},
        {"type code 0", hex("F2 00 12 F3 00 0F 00 01 41 F5 00 09 00 07 00 00 01 4E 00 01 76")},
        {"type code 4", hex("F2 00 12 F3 00 0F 00 01 41 F5 00 09 00 07 04 00 01 4E 00 01 76")},
        {"record tag 0xF4", hex("F2 00 12 F3 00 0F 00 01 41 F4 00 09 00 07 01 00 01 4E 00 01 76")},
        {"table records one byte short", hex("F2 00 13 F3 00 10 00 01 41 F5 00 09 00 07 01 00 01 4E 00 01 76 00")},
        {"stray byte inside the record", hex("F2 00 13 F3 00 10 00 01 41 F5 00 0A 00 07 01 00 01 4E 00 01 76 00")},
        {"half a field length", hex("F2 00 09 F3 00 06 00 00 F5 00 01 00")},
        {"invalid UTF-8 name", hex("F2 00 12 F3 00 0F 00 01 FF F5 00 09 00 07 01 00 01 4E 00 01 76")},
        {"truncated UTF-8 value", hex("F2 00 12 F3 00 0F 00 01 41 F5 00 09 00 07 01 00 01 4E 00 01 D0")},
    };
    for (const Malformed& item : cases) {
        SCOPED_TRACE(item.name);
        Notepad decoded = workedExample();
        EXPECT_FALSE(decoded.fromArrayInt(item.bytes));
        EXPECT_TRUE(decoded.tables.isEmpty());
    }
}

TEST(NotepadEncodingTest, ElementDecodersReportTheBytesTheyUsed) {
    const QByteArray field = hex("01 00 01 4E 00 01 76");
    NotepadRecordField decodedField;
    // fromArrayInt returns the bytes it consumed, 0 on failure, and a failure leaves the element
    // empty.
    EXPECT_EQ(decodedField.fromArrayInt(view(field)), 7);
    EXPECT_EQ(decodedField.fromArrayInt(view(field.left(6))), 0);
    EXPECT_TRUE(decodedField.name.isEmpty() && decodedField.value.isEmpty());

    const QByteArray table = hex("F3 00 0F 00 01 41 F5 00 09 00 07 01 00 01 4E 00 01 76 EE EE");
    NotepadTable decodedTable;
    // 18 is the 3-byte F3 header plus 15 content bytes; the trailing EE EE is not consumed.
    EXPECT_EQ(decodedTable.fromArrayInt(view(table)), 18);
    EXPECT_EQ(decodedTable.fromArrayInt(view(table.left(17))), 0);
    EXPECT_TRUE(decodedTable.name.isEmpty() && decodedTable.records.isEmpty());
}

// The message names the part that does not fit, and nothing is encoded with a cut length.
TEST(NotepadEncodingTest, LengthsPastSixteenBitsAreRefused) {
    const QString big(0x10000, QLatin1Char('x'));
    const QString justFits(0xFFFF - 5 - 1, QLatin1Char('x'));
    const struct {
        const char* name;
        Notepad notepad;
        const char* part;
    } cases[] = {
        {"a value", notepadOf({{QStringLiteral("T"), {recordOf({{QStringLiteral("N"), big, Type::TypeText}})}}}),
         "поле «N» записи"},
        {"a record of fields that fit",
         notepadOf({{QStringLiteral("T"),
                     {recordOf({{QStringLiteral("N"), justFits, Type::TypeText}, {{}, {}, Type::TypeText}})}}}),
         "запись «"},
        {"the whole",
         notepadOf({{QStringLiteral("T"), {recordOf({{QStringLiteral("N"), QString(65521, 'x'), Type::TypeText}})}}}),
         "Блокнот целиком"},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        try {
            item.notepad.toArrayInt();
            ADD_FAILURE() << "encoded";
        } catch (const NotepadTooLong& error) {
            EXPECT_TRUE(QString::fromUtf8(error.what()).contains(QString::fromUtf8(item.part))) << error.what();
        }
    }
    // Field 5 + v, record 3 + 2 + 5 + v, table 3 + 2 + 10 + v: the whole at exactly 65535 with v = 65520.
    const Notepad fits = notepadOf({{QString(), {recordOf({{QString(), QString(65520, 'x'), Type::TypeText}})}}});
    // With empty names and v = 65520: field 65525, record 65527, table 2 + 3 + 65527 = 65532, and
    // the notepad's 3 + 65532 = 65535 fills the length exactly.
    EXPECT_EQ(fits.toArrayInt().size(), 0xFFFF + 3);
}

// The header is 30 bytes. The first five are 01, 00 1E and the second slot offset 6239 as 18 5F;
// then comes the big-endian CRC-32 of those five, then zeros. toArrayInt also stores the CRC in
// header.crc.
TEST(NotepadHeaderTest, StoredHeaderHoldsSlotOffsetsAndTheirChecksum) {
    NotepadHeader header{1, 30, 6239, 0};
    const QByteArray bytes = header.toArrayInt();
    const QByteArray first = hex("01 00 1E 18 5F");
    const uint32_t crc = static_cast<uint32_t>(::crc32(0L, reinterpret_cast<const Bytef*>(first.constData()), 5));
    EXPECT_EQ(bytes.size(), 30);
    EXPECT_EQ(bytes.left(5), first);
    EXPECT_EQ(bytes.mid(5, 4), hex(QByteArray::number(crc, 16).rightJustified(8, '0').constData()));
    EXPECT_EQ(bytes.mid(9), QByteArray(21, '\0'));
    EXPECT_EQ(header.crc, crc);

    NotepadHeader read;
    ASSERT_TRUE(read.fromArray(bytes));
    EXPECT_TRUE(read.checkCrc());
    EXPECT_EQ(read.secondSlotOffset, 6239);
    // fromArray only parses, so a changed offset byte still reads, and checkCrc then fails. Eight
    // bytes are too short to read at all.
    QByteArray damaged = bytes;
    damaged[2] = 0x1F;
    ASSERT_TRUE(read.fromArray(damaged));
    EXPECT_FALSE(read.checkCrc());
    EXPECT_FALSE(read.fromArray(bytes.left(8)));
}

// The settings live in an INI file inside a temporary directory. m_dir is declared first, so it
// exists when m_store is built from its path.
class NotepadTemplateTest : public ::testing::Test {
protected:
    QStringList builtInNames() {
        return {QStringLiteral("Название"), QStringLiteral("Комментарий"), QStringLiteral("Ссылка"),
                QStringLiteral("Скрытая информация")};
    }
    static QStringList names(const NotepadRecord& record) {
        QStringList names;
        for (const NotepadRecordField& field : record.fields) names << field.name;
        return names;
    }

    QTemporaryDir m_dir;
    QSettings m_store{m_dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat};
};

// Both a missing key and an empty list give the four built-in fields, with a URL third and a
// secret fourth.
TEST_F(NotepadTemplateTest, WithoutAStoredTemplateTheBuiltInOneIsUsed) {
    const NotepadRecord record = getDefaultRecord(m_store);
    EXPECT_EQ(names(record), builtInNames());
    EXPECT_EQ(record.fields.at(2).type, Type::TypeURL);
    EXPECT_EQ(record.fields.at(3).type, Type::TypeSecret);
    m_store.setValue("defNoteRecord", QStringList());
    EXPECT_EQ(names(getDefaultRecord(m_store)), builtInNames());
}

// The template is stored as one JSON string per field, in order, with the type as a numeric
// "field_type" (URL is 2).
TEST_F(NotepadTemplateTest, StoredTemplateIsReadBackInOrder) {
    setDefaultRecord(m_store, recordOf({{QStringLiteral("Логин"), QString(), Type::TypeText},
                                        {QStringLiteral("Сайт"), QString(), Type::TypeURL}}));
    const QStringList stored = m_store.value("defNoteRecord").toStringList();
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(QJsonDocument::fromJson(stored.at(1).toUtf8()).object().value("field_type").toInt(), 2);
    const NotepadRecord record = getDefaultRecord(m_store);
    EXPECT_EQ(names(record), QStringList({QStringLiteral("Логин"), QStringLiteral("Сайт")}));
    EXPECT_EQ(record.fields.at(1).type, Type::TypeURL);
}

// One bad entry discards the whole stored template, even with a valid first entry: type code 4,
// text that is not JSON, or a missing field_value.
TEST_F(NotepadTemplateTest, AnUnreadableEntryFallsBackToTheBuiltInTemplate) {
    for (const char* entry : {R"({"field_name":"x","field_value":"","field_type":4})", "not json",
                              R"({"field_name":"x","field_type":1})"}) {
        SCOPED_TRACE(entry);
        m_store.setValue("defNoteRecord", QStringList({R"({"field_name":"a","field_value":"","field_type":1})",
                                                       QString::fromUtf8(entry)}));
        EXPECT_EQ(names(getDefaultRecord(m_store)), builtInNames());
    }
}

// A record is empty when every field has neither name nor value; a field with only a name already
// counts as not empty.
TEST(NotepadModelTest, EmptinessFollowsNamesAndValues) {
    EXPECT_TRUE(recordOf({}).isEmpty());
    EXPECT_TRUE(recordOf({{}, {}}).isEmpty());
    EXPECT_FALSE(recordOf({{}, {QString(), QStringLiteral("v"), Type::TypeText}}).isEmpty());
    EXPECT_TRUE(NotepadRecordField(QStringLiteral("n"), QString(), Type::TypeText).isNotEmpty());
    EXPECT_EQ(columnTypeLabel(Type::TypeSecret), QStringLiteral("Скрытое"));
    EXPECT_FALSE(columnTypeFromCode(0).has_value());
}

}  // namespace
