#include "transcript/EchoContext.h"

#include <algorithm>
#include <cmath>

namespace transcriber {

float EchoContext::mean(std::span<const float> series, double start, double end) {
    // The index arithmetic stays in double and is clipped before any conversion, so huge or
    // non-finite times cannot overflow an integer.
    const double scaledStart = start * 10.0;
    const double scaledEnd = end * 10.0;
    if (std::isnan(scaledStart) || std::isnan(scaledEnd)) {
        return 0.0f;
    }
    const auto length = static_cast<double>(series.size());
    const double first = std::clamp(std::trunc(scaledStart), 0.0, length);
    const double last = std::min(std::trunc(scaledEnd) + 1.0, length);
    if (!(last > first)) {
        return 0.0f;
    }

    const auto from = static_cast<std::size_t>(first);
    const auto to = static_cast<std::size_t>(last);
    float sum = 0.0f;
    for (std::size_t i = from; i < to; ++i) {
        sum += series[i];
    }
    return sum / static_cast<float>(to - from);
}

float EchoContext::playedLevel(double start, double end) const {
    const float level = mean(remoteLevels, start, end);
    if (noticeSeconds > 0 && start < noticeSeconds) {
        return std::max(level, noticeLevel);
    }
    return level;
}

}  // namespace transcriber
