// SPDX-License-Identifier: GPL-3.0-or-later
// A pass phrase used for a message is nowhere in the process's writable memory afterwards: neither in UTF-16 (Qt's
// strings) nor in UTF-8 (the channel's text, the plug-in's and the library's copies).

#include "card_utils/connection_flow.h"
#include "device_rig.h"
#include "memory_scan.h"

namespace {

constexpr char16_t phraseUnits[] = u"Секретная фраза для проверки памяти 7Q";

using SecretMemoryTest = DeviceRigTest;

TEST_F(SecretMemoryTest, PassPhraseIsNowhereInMemoryAfterAMessage) {
    const MemoryNeedle needle(phraseUnits);
    {
        const SecretText phrase(needle.text());
        EXPECT_EQ(needle.utf8Copies(), 1) << "the scan finds the phrase while it is in use";
        ASSERT_TRUE(checkAndReconnectReader(m_context));
        EXPECT_FALSE(m_reader.readerEncryptMes(QStringLiteral("текст"), 1, phrase, QString()).isEmpty());
        m_reader.readerDisconnect();
    }
    EXPECT_EQ(needle.utf16Copies(), 0) << "UTF-16 copies";
    EXPECT_EQ(needle.utf8Copies(), 0) << "UTF-8 copies";
}

}  // namespace
