#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace transcriber {

// What the host asked for on the command line.
struct CommandLine {
    bool capabilities = false;
    double rate = 48000.0;

    friend bool operator==(const CommandLine&, const CommandLine&) = default;
};

// Reads the full argument list, program name included. Unknown arguments are ignored, an unusable
// --rate value falls back to 48000 silently.
CommandLine parseCommandLine(const std::vector<std::string_view>& arguments);

// A --rate value: the whole text must be a number as strtod reads it in the C locale, with no
// leading white space. No range check.
std::optional<double> parseRate(std::string_view text);

}  // namespace transcriber
