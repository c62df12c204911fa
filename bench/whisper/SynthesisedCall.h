#pragma once

#include <utility>
#include <vector>

#include "tests/whisper/SpokenGerman.h"

namespace transcriber {

// One side of a synthesised call: 16 kHz mono samples and where its speech lies.
struct SynthesisedSide {
    std::vector<float> samples;
    std::vector<SpokenStretch> spoken;
};

// A German call of the given length (espeak-ng): ten turns of a doctor's-office call, alternating
// between the sides with pauses, repeated until the time is up; each side is silent while the
// other speaks. Local first, remote second.
std::pair<SynthesisedSide, SynthesisedSide> synthesiseCall(double seconds);

struct Percentiles {
    double median, p95, max;
};
Percentiles percentiles(std::vector<double> values);

// "<what> n=… median … p95 … max …" on standard output.
void printDelays(const char* what, const std::vector<double>& delays);

}  // namespace transcriber
