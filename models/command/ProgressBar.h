#pragma once

#include <cstdint>
#include <string>

namespace transcriber {

// "[##########----------]  50 %   90,6 von 181,3 MiB" — one terminal line, redrawn with '\r'.
std::string progressBarLine(double fraction, std::uint64_t totalBytes, int width = 30);

// "181,3 MiB": German decimal comma, one decimal.
std::string formatMebibytes(std::uint64_t bytes);

}  // namespace transcriber
