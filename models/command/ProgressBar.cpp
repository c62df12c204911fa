#include "models/command/ProgressBar.h"

#include <algorithm>
#include <cmath>

namespace transcriber {

namespace {

std::string mebibyteNumber(std::uint64_t bytes) {
    const auto tenths = static_cast<std::uint64_t>(
        std::llround(static_cast<double>(bytes) / (1024.0 * 1024.0) * 10.0));
    return std::to_string(tenths / 10) + "," + std::to_string(tenths % 10);
}

}  // namespace

std::string formatMebibytes(std::uint64_t bytes) { return mebibyteNumber(bytes) + " MiB"; }

std::string progressBarLine(double fraction, std::uint64_t totalBytes, int width) {
    const double clamped = std::clamp(std::isnan(fraction) ? 0.0 : fraction, 0.0, 1.0);
    const int filled = static_cast<int>(std::floor(clamped * width));
    std::string line = "[";
    line.append(static_cast<std::size_t>(filled), '#');
    line.append(static_cast<std::size_t>(width - filled), '-');
    const int percent = static_cast<int>(std::floor(clamped * 100.0));
    std::string percentText = std::to_string(percent);
    percentText.insert(0, 3 - std::min<std::size_t>(3, percentText.size()), ' ');
    line += "] " + percentText + " %   " +
            mebibyteNumber(static_cast<std::uint64_t>(clamped * static_cast<double>(totalBytes))) +
            " von " + formatMebibytes(totalBytes);
    return line;
}

}  // namespace transcriber
