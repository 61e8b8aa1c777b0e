#include "base/secret_text.h"

#include <gtest/gtest.h>

namespace {

TEST(SecretTextTest, WipingNeverTouchesAnotherHoldersCopy) {
    QString secret = QStringLiteral("1234").repeated(2);
    const QString shared = secret;
    wipeSecret(secret);
    EXPECT_TRUE(secret.isEmpty());
    EXPECT_EQ(shared, QStringLiteral("12341234"));

    QString slot = QStringLiteral("old").repeated(2);
    replaceSecret(slot, shared);
    EXPECT_EQ(slot, shared);
}

}  // namespace
