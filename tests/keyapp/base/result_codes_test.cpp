// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/result_codes.h"

#include <gtest/gtest.h>

namespace {

TEST(ResultCodesTest, WrongAndBlockedSecretsAreRefusedWithTheirTriesLeft) {
    // Per the table, codes 140 to 155 are refused secrets with code minus 140 tries left (142
    // gives 2, 155 gives 15), 108 is refused with no count, and 139, 156, 0 and -1 are neither.
    const struct {
        int64_t code;
        std::optional<int> tries;
        bool refused;
    } cases[] = {
        {0, std::nullopt, false}, {108, std::nullopt, true}, {139, std::nullopt, false}, {140, 0, true},
        {142, 2, true},           {155, 15, true},           {156, std::nullopt, false}, {-1, std::nullopt, false},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.code);
        EXPECT_EQ(triesLeft(entry.code), entry.tries);
        EXPECT_EQ(isRefusedSecret(entry.code), entry.refused);
    }
}

}  // namespace
