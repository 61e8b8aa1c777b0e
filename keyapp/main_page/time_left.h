// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

// The seconds a file operation has left, from its rate over the last chunks. The first chunk carries the session's
// set-up on the device, so once a second one is done it no longer counts: taken alone it made the first estimates
// several times too long.
class TimeLeftEstimator {
public:
    explicit TimeLeftEstimator(int64_t totalBytes) : m_total(totalBytes) {}

    // After each chunk: the bytes done so far and the milliseconds since the operation began.
    double update(int64_t processedBytes, double elapsedMs);

private:
    static constexpr size_t windowChunks = 32;

    struct Sample {
        int64_t processed;
        double elapsedMs;
    };

    int64_t m_total;
    std::deque<Sample> m_samples;
};
