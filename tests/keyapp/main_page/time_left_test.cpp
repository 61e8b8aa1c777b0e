// SPDX-License-Identifier: GPL-3.0-or-later
#include "main_page/time_left.h"

#include <gtest/gtest.h>

namespace {

TEST(TimeLeftTest, TheSetUpOfTheFirstChunkStopsCountingOnceASecondIsDone) {
    // 1000 bytes in 100-byte chunks: the first takes 1 s (the session's set-up), each later one 100 ms.
    TimeLeftEstimator estimate(1000);
    EXPECT_DOUBLE_EQ(estimate.update(100, 1000), 9.0) << "the first chunk is all there is to go by";
    EXPECT_DOUBLE_EQ(estimate.update(200, 1100), 0.8);
    EXPECT_DOUBLE_EQ(estimate.update(300, 1200), 0.7);
    // A slower chunk (300 ms) moves the estimate: 300 bytes in 500 ms since the first chunk.
    EXPECT_DOUBLE_EQ(estimate.update(400, 1500), 1.0);
    EXPECT_DOUBLE_EQ(estimate.update(1000, 2100), 0.0);
}

TEST(TimeLeftTest, TheRateComesFromTheLastChunksOnly) {
    TimeLeftEstimator estimate(1'000'000);
    double elapsed = 0;
    int64_t done = 0;
    for (int chunk = 0; chunk < 100; ++chunk) estimate.update(done += 1000, elapsed += 100);  // 10 bytes a ms
    for (int chunk = 0; chunk < 32; ++chunk) estimate.update(done += 1000, elapsed += 10);    // then 100 a ms
    done += 1000;
    EXPECT_NEAR(estimate.update(done, elapsed + 10), (1'000'000.0 - static_cast<double>(done)) / 100 / 1000, 1e-9);
}

}  // namespace
