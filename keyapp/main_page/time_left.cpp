// SPDX-License-Identifier: GPL-3.0-or-later
#include "time_left.h"

// Keeps at most windowChunks + 1 (33) samples, so the rate spans the last 32 chunks; with a single
// sample the rate is measured from zero. Example: from {1000, 200} to {5000, 1000} with a total of
// 10000 gives 4000 bytes in 800 ms and 5000 bytes left, so 5000 × 800 / 4000 / 1000 = 1.0 s. No
// byte progress, or nothing left, gives 0.
double TimeLeftEstimator::update(int64_t processedBytes, double elapsedMs) {
    m_samples.push_back({processedBytes, elapsedMs});
    if (m_samples.size() > windowChunks + 1) m_samples.pop_front();
    const Sample from = m_samples.size() > 1 ? m_samples.front() : Sample{0, 0.0};
    const Sample& to = m_samples.back();
    const auto bytes = static_cast<double>(to.processed - from.processed);
    if (bytes <= 0) return 0.0;
    const auto left = static_cast<double>(m_total - processedBytes);
    return left > 0 ? left * (to.elapsedMs - from.elapsedMs) / bytes / 1000.0 : 0.0;
}
