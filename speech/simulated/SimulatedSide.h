#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "speech/platform/ResultChannel.h"
#include "speech/simulated/SpeechScenario.h"

namespace transcriber {

// What one simulated analyzer has received, for checks of the audio intake.
struct ReceivedAudio {
    std::int64_t frames = 0;
    std::int64_t units = 0;                // AnalyzerInput units taken from the stream
    std::int64_t unitsInOtherFormats = 0;  // units whose format was not the analyzer's
    double sumOfSquares = 0;               // of the samples at full scale 1
    bool inputEnded = false;               // the stream ended and was drained
};

// One analyzer of the simulated platform with its script and the result channel of its module.
struct SimulatedSide {
    SimulatedSide(SimulatedSideScript sideScript, std::shared_ptr<ResultChannel> moduleResults)
        : script(std::move(sideScript)), results(std::move(moduleResults)) {}

    const SimulatedSideScript script;
    const std::shared_ptr<ResultChannel> results;

    std::mutex mutex;
    ReceivedAudio received;  // guarded by mutex
};

}  // namespace transcriber
