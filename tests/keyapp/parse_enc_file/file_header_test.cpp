// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <stdexcept>

#include "parse_enc_file/byte_utils.h"
#include "parse_enc_file/parse_enc_file.h"

namespace {

// Magic and marker, then the given length and block.
QByteArray header(const char* lengthAndBlockHex) {
    // fromHex skips the spaces, so the prefix is 13 bytes, the marker being its last byte; a
    // header then has two length bytes and the block.
    return QByteArray::fromHex("79162 9FC 5649 5245 4C5F 4E58 67") + QByteArray::fromHex(lengthAndBlockHex);
}

TEST(FileHeader, WorkedExamples) {
    // Worked: "abc" gives block length 9, that is the tag byte 41, a two-byte length of 3, three
    // name bytes and three zero bytes that pad 13 + 2 + 9 to 24; no name gives a one-byte block of
    // zero, 16 bytes in all.
    EXPECT_EQ(MakeFileHeader(QStringLiteral("abc")), header("0009 41 0003 616263 000000"));
    EXPECT_EQ(MakeFileHeader(std::nullopt), header("0001 00"));
    EXPECT_EQ(MakeFileHeader(std::nullopt).size(), 16);
}

TEST(FileHeader, EveryNameLengthPadsToMultipleOfEightAndReadsBack) {
    // For a name of n ASCII bytes the unpadded header is 18 + n bytes, and the data size, tag plus
    // length plus name, is n + 3.
    for (int length = 0; length <= 255; ++length) {
        const QString name(length, QLatin1Char('n'));
        const QByteArray bytes = MakeFileHeader(name);
        ASSERT_EQ(bytes.size() % 8, 0) << length;
        // The trailing body bytes must not be taken into the header.
        const auto parsed = ParseFileHeader(bytes + QByteArray("body"));
        ASSERT_TRUE(parsed) << length;
        EXPECT_EQ(parsed->fileName, name);
        EXPECT_EQ(parsed->headerLength(), bytes.size());
        EXPECT_EQ(parsed->getDataTotalSize(), length + 3);
    }
    // n + 18 a multiple of 8: no padding.
    EXPECT_EQ(MakeFileHeader(QStringLiteral("sixsix")).size(), 15 + 9);
}

TEST(FileHeader, CyrillicNameCountsUtf8Bytes) {
    const QString name = QStringLiteral("отчёт.pdf");
    const QByteArray bytes = MakeFileHeader(name);
    // Bytes 16 and 17 hold the name length, after 13 prefix bytes, 2 block-length bytes and the
    // tag; the nine-character name is 14 UTF-8 bytes.
    EXPECT_EQ(ArrayToInt16(bytes.mid(16, 2)), name.toUtf8().size());
    EXPECT_EQ(ParseFileHeader(bytes)->fileName, name);
}

// None expects no header, Error a std::runtime_error, and Valid a header whose fileName equals
// name, where an empty optional means no name entry.
struct ParseCase {
    const char* what;
    QByteArray bytes;
    enum { None, Error, Valid } outcome;
    std::optional<QString> name;
};

TEST(FileHeader, ParsesTableOfHeaders) {
    // Traced: a zero tag byte ends the scan, so the entry after it is ignored; too little room for
    // tag and length, or a first value longer than the whole block, gives no header, while a block
    // longer than the bytes, a later value running past the block's end, or a name that is not
    // UTF-8 throws; of several names the last wins.
    const ParseCase cases[] = {
        {"14 bytes that start with the magic", header("00"), ParseCase::None, {}},
        {"other magic", QByteArray::fromHex("79162 9FD 5649 5245 4C5F 4E58 67 0001 00"), ParseCase::None, {}},
        {"other marker", QByteArray::fromHex("79162 9FC 5649 5245 4C5F 4E58 68 0001 00"), ParseCase::None, {}},
        {"block begins with zero", header("0008 00 41 0003 616263 00"), ParseCase::Valid, {}},
        {"empty block", header("0000"), ParseCase::Valid, {}},
        {"block cut short", header("0010 41 0003 616263"), ParseCase::Error, {}},
        {"other tag skipped", header("000B 42 0002 7878 41 0003 616263"), ParseCase::Valid, QStringLiteral("abc")},
        {"later name wins", header("000A 41 0001 61 41 0002 6263 00"), ParseCase::Valid, QStringLiteral("bc")},
        {"entry ends at block end", header("0006 41 0003 616263"), ParseCase::Valid, QStringLiteral("abc")},
        {"no room for tag and length", header("0002 41 00"), ParseCase::None, {}},
        {"value longer than block", header("0004 41 0005 61"), ParseCase::None, {}},
        {"value runs past block", header("0008 42 0001 78 41 0004 61"), ParseCase::Error, {}},
        {"name not UTF-8", header("0005 41 0002 C328"), ParseCase::Error, {}},
        {"empty name", header("0003 41 0000"), ParseCase::Valid, QString()},
    };
    for (const ParseCase& testCase : cases) {
        SCOPED_TRACE(testCase.what);
        if (testCase.outcome == ParseCase::Error) {
            EXPECT_THROW(ParseFileHeader(testCase.bytes), std::runtime_error);
            continue;
        }
        const auto parsed = ParseFileHeader(testCase.bytes);
        ASSERT_EQ(parsed.has_value(), testCase.outcome == ParseCase::Valid);
        if (parsed) {
            EXPECT_EQ(parsed->fileName, testCase.name);
        }
    }
}

TEST(ByteUtils, ConvertAndCopy) {
    EXPECT_EQ(Int16ToArray(0x1234), QByteArray::fromHex("1234"));
    // The value is cut to its low 16 bits, high byte first.
    EXPECT_EQ(Int16ToArray(0x12345), QByteArray::fromHex("2345"));
    // FF01 reads as 65281, not as a negative number.
    EXPECT_EQ(ArrayToInt16(QByteArray::fromHex("FF01")), 0xFF01);

    QByteArray destination(4, '\0');
    // Copies only what fits: at offset 2 of four bytes, two of the six.
    CopyArray(destination, QByteArray("abcdef"), 2);
    EXPECT_EQ(destination, QByteArray("\0\0ab", 4));

    QByteArray list("x");
    AddArray(list, QByteArray("yz"));
    EXPECT_EQ(list, QByteArray("xyz"));
}

}  // namespace
