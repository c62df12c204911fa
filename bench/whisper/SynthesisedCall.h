#pragma once

#include <string>
#include <utility>
#include <vector>

#include "bench/DelayFigures.h"
#include "tests/whisper/SpokenGerman.h"

namespace transcriber {

// One side of a synthesised call: 16 kHz mono samples, where its speech lies and what each
// stretch says.
struct SynthesisedSide {
    std::vector<float> samples;
    std::vector<SpokenStretch> spoken;
    std::vector<std::string> texts;
};

// A German call of the given length (espeak-ng): ten turns of a doctor's-office call, alternating
// between the sides with pauses, repeated until the time is up; each side is silent while the
// other speaks. Local first, remote second.
std::pair<SynthesisedSide, SynthesisedSide> synthesiseCall(double seconds);

}  // namespace transcriber
