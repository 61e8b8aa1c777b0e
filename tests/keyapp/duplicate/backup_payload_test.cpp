// SPDX-License-Identifier: GPL-3.0-or-later
// The backup file's payload: two length-prefixed parts, accepted only when they fill the bytes exactly.

#include "duplicate/backup_payload.h"

#include <gtest/gtest.h>

namespace {

// Turns hex digits into bytes, so each expected payload below reads as its byte layout.
QByteArray hex(const char* digits) { return QByteArray::fromHex(digits); }

// Each part is preceded by its length as two bytes, high byte first: "0102AA" is 3 bytes and gets
// 0003, and "F10001EE" is 4 bytes and gets 0004.
TEST(BackupPayloadTest, BuildsBothPartsBehindTheirBigEndianLengths) {
    EXPECT_EQ(buildBackupPayload({hex("0102AA"), hex("F10001EE")}), hex("0003"
                                                                        "0102AA"
                                                                        "0004"
                                                                        "F10001EE"));
    // An empty second part still gets its 0000 length, so the layout never shortens.
    EXPECT_EQ(buildBackupPayload({hex("01"), {}}), hex("0001"
                                                       "01"
                                                       "0000"))
        << "a source that never stored a notepad";
    // 0x1234 bytes of data make the first two bytes 12 34, which shows the high byte is written
    // first.
    const QByteArray large(0x1234, 'x');
    EXPECT_EQ(buildBackupPayload({large, {}})->left(2), hex("1234"));
}

// Two bytes count at most 0xFFFF, so a part of 0x10000 bytes in either position gives no payload,
// while 0xFFFF in both parts is still built.
TEST(BackupPayloadTest, RefusesAPartItsTwoBytesCannotCount) {
    EXPECT_FALSE(buildBackupPayload({QByteArray(0x10000, 'x'), {}}));
    EXPECT_FALSE(buildBackupPayload({hex("01"), QByteArray(0x10000, 'x')}));
    EXPECT_TRUE(buildBackupPayload({QByteArray(0xFFFF, 'x'), QByteArray(0xFFFF, 'y')}));
}

// Each rejected case has a missing length, a length that runs past the end, or bytes left over: in
// "0001AA0001BBCC" the parts take AA and BB, and CC remains, so it is refused.
TEST(BackupPayloadTest, ParsesOnlyBytesThePartsFillExactly) {
    const struct {
        const char* name;
        QByteArray bytes;
        bool accepted;
    } cases[] = {
        {"empty", {}, false},
        {"3 bytes", hex("000100"), false},
        {"no room for the notepad length", hex("0001AA00"), false},
        {"D past the end", hex("0005AABB0000"), false},
        {"M past the end", hex("0001AA0003BBCC"), false},
        {"trailing bytes", hex("0001AA0001BBCC"), false},
        {"M = 0", hex("0002AABB0000"), true},
        {"both empty", hex("00000000"), true},
        {"both parts", hex("0001AA0002BBCC"), true},
    };
    // Every accepted input must build back to the very same bytes, so parse and build agree on the
    // layout.
    for (const auto& entry : cases) {
        const auto parsed = parseBackupPayload(entry.bytes);
        EXPECT_EQ(parsed.has_value(), entry.accepted) << entry.name;
        if (parsed) {
            EXPECT_EQ(buildBackupPayload(*parsed), entry.bytes) << entry.name << " round trip";
        }
    }
    // The first part becomes duplicationData and the second becomes notepadCopy.
    const auto parsed = parseBackupPayload(hex("0001AA0002BBCC"));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->duplicationData, hex("AA"));
    EXPECT_EQ(parsed->notepadCopy, hex("BBCC"));
}

}  // namespace
