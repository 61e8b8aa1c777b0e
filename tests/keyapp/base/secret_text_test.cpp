// SPDX-License-Identifier: GPL-3.0-or-later
// The secret type leaves no copy behind: each way a secret is dropped is followed by a scan of the process's memory.

#include "base/secret_text.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "memory_scan.h"

namespace {

// 33 UTF-16 units: 25 Cyrillic letters at two UTF-8 bytes each and 8 ASCII characters at one, so
// 25×2 + 8 = 58 bytes in UTF-8.
constexpr char16_t phraseUnits[] = u"Ключ от сейфа на третьей полке 9Z";

TEST(SecretTextTest, EveryWayOfDroppingASecretWipesIt) {
    const MemoryNeedle needle(phraseUnits);
    const struct {
        const char* way;
        std::function<void(std::optional<SecretText>&)> drop;
    } ways[] = {
        {"destroyed", [](std::optional<SecretText>& secret) { secret.reset(); }},
        {"cleared", [](std::optional<SecretText>& secret) { secret->clear(); }},
        {"replaced", [](std::optional<SecretText>& secret) { *secret = SecretText(QStringLiteral("другое")); }},
        {"copied over",
         [](std::optional<SecretText>& secret) {
             // Assigning from another secret replaces the held text while the optional still holds
             // an object, a different path from reset().
             const SecretText other = SecretText::fromUtf8("x");
             *secret = other;
         }},
        {"moved away and the move's target dropped",
         [](std::optional<SecretText>& secret) { SecretText taken(std::move(*secret)); }},
        {"copied, and both dropped",
         [](std::optional<SecretText>& secret) {
             // The copy is destroyed at the end of the lambda and the original by reset(), so
             // neither may leave the text behind.
             SecretText copy(*secret);
             secret.reset();
         }},
    };
    for (const auto& way : ways) {
        // Each way starts from a fresh secret, so a count of zero after the drop can come only
        // from that drop.
        std::optional<SecretText> secret(SecretText(needle.text()));
        EXPECT_EQ(needle.utf8Copies(), 1) << way.way << ": the scan finds the secret while it is held";
        EXPECT_EQ(needle.utf16Copies(), 0) << way.way << ": the converted string was wiped";
        way.drop(secret);
        EXPECT_EQ(needle.utf8Copies(), 0) << way.way;
    }
}

TEST(SecretTextTest, ConvertsToAndFromTextWithoutLeavingTheTemporaries) {
    const MemoryNeedle needle(phraseUnits);
    const SecretText secret(needle.text());
    EXPECT_EQ(secret.utf8().size(), 58u) << "UTF-8 of 25 Cyrillic and 8 other characters";
    // toString hands out a QString the caller holds; it is the one UTF-16 copy counted below, gone
    // only after wipe(shown).
    QString shown = secret.toString();
    EXPECT_EQ(shown.size(), 33);
    EXPECT_EQ(secret.length(), shown.size()) << "the fields' limits count characters as QString does";
    // U+1F511 lies outside the Basic Multilingual Plane and takes a surrogate pair, so "a" plus
    // two units gives 3.
    EXPECT_EQ(SecretText(QString::fromUtf16(u"a\U0001F511")).length(), 3);
    EXPECT_EQ(SecretText(shown), secret);
    EXPECT_EQ(SecretText::fromUtf8(secret.utf8()), secret);
    EXPECT_NE(SecretText(QStringLiteral("Ключ")), secret);
    EXPECT_EQ(needle.utf16Copies(), 1) << "only the string handed out";
    wipe(shown);
    EXPECT_EQ(needle.utf16Copies(), 0);
    EXPECT_EQ(needle.utf8Copies(), 1);
}

TEST(SecretTextTest, WipingNeverTouchesAnotherHoldersCopy) {
    // As a widget's own text: the secret takes the characters, the widget keeps showing them.
    const QString shown = QStringLiteral("1234").repeated(2);
    // Building the secret must leave the caller's QString intact, as the next check shows.
    const SecretText secret(shown);
    EXPECT_EQ(shown, QStringLiteral("12341234"));
    EXPECT_EQ(secret.toString(), shown);

    // QString copies share one buffer until one is written; wiping shared must empty only it and
    // leave shown's text.
    QString shared = shown;
    wipe(shared);
    EXPECT_TRUE(shared.isEmpty());
    EXPECT_EQ(shown, QStringLiteral("12341234"));
}

}  // namespace
