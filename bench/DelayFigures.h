#pragma once

#include <vector>

namespace transcriber {

// Median, 95th percentile and largest of a benchmark's delays, by the nearest-rank rule: the p95
// of a few values is the largest of them rather than one near the middle. All zero when empty.
struct Percentiles {
    double median, p95, max;
};
Percentiles percentiles(std::vector<double> values);

// "<what> n=… median … p95 … max …" on standard output.
void printDelays(const char* what, const std::vector<double>& delays);

}  // namespace transcriber
