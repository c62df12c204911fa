/*
 * Picks nearest-rank percentiles from a sorted copy of the delays and prints them on one line.
 */
#include "bench/DelayFigures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace transcriber {

Percentiles percentiles(std::vector<double> values) {
    if (values.empty()) {
        return {0, 0, 0};
    }
    std::sort(values.begin(), values.end());
    const auto rank = [&](double q) {
        const auto n = static_cast<double>(values.size());
        // Ranks count from 1: for 10 values, q 0.95 gives ceil(9.5) = 10, so index 9, the largest.
        // The minimum of 1 keeps the index from wrapping below 0.
        return values[static_cast<std::size_t>(std::max(1.0, std::ceil(q * n))) - 1];
    };
    return {rank(0.5), rank(0.95), values.back()};
}

void printDelays(const char* what, const std::vector<double>& delays) {
    const Percentiles p = percentiles(delays);
    std::printf("%-34s n=%zu  median %.2f s  p95 %.2f s  max %.2f s\n", what, delays.size(),
                p.median, p.p95, p.max);
}

}  // namespace transcriber
