#pragma once

#include <cstdint>
#include <optional>

namespace transcriber {

// How the next token is chosen.
struct SamplingMode {
    enum class Kind { greedy, randomTop, randomProbabilityThreshold };

    Kind kind = Kind::greedy;
    int top = 0;                        // randomTop: choose among this many likeliest tokens
    double probabilityThreshold = 0.0;  // randomProbabilityThreshold: nucleus mass
    std::optional<std::uint64_t> seed;

    friend bool operator==(const SamplingMode&, const SamplingMode&) = default;
};

// Options of one request. An absent field means: the platform's default.
struct GenerationOptions {
    std::optional<SamplingMode> sampling;
    std::optional<double> temperature;
    std::optional<int> maximumResponseTokens;

    friend bool operator==(const GenerationOptions&, const GenerationOptions&) = default;
};

}  // namespace transcriber
