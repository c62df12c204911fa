#pragma once

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "models/AssetStatus.h"
#include "speech/platform/AudioFormat.h"
#include "speech/platform/SpeechResult.h"

namespace transcriber {

// What one recogniser (general or dictation) answers.
struct SimulatedEngineScript {
    bool available = true;  // whether it runs here; a scenario sets it for the general one only
    std::vector<std::string> locales{"de_DE"};
    AssetStatus assets = AssetStatus::installed;
};

struct SimulatedInstallationScript {
    std::optional<std::string> requestError;
    // Fractions of an installation. Still read and checked, so that scenario files stay valid;
    // nothing reports installation progress any more.
    std::vector<double> progress;
    std::optional<std::string> installError;
};

// One thing the result sequence does: deliver a result, or end with an error. afterAudio: due
// once the stream has received that many seconds of audio; absent: at the end of input.
struct SimulatedResultStep {
    std::variant<SpeechResult, std::string> event;  // a result, or the error text
    std::optional<double> afterAudio;
};

// One stream's behaviour; streams are numbered in the order they are opened (0: local,
// 1: remote).
struct SimulatedSideScript {
    std::optional<AudioFormat> audioFormat = AudioFormat{16000, SampleFormat::float32};
    std::optional<std::string> startError;
    std::optional<std::string> finalizeError;
    // Seconds the stream spends on each second of audio it takes from its input, as a
    // recogniser does; 0 takes audio as fast as it comes.
    double pace = 0;
    std::vector<SimulatedResultStep> results;
};

struct SpeechScenario {
    SimulatedEngineScript speechTranscriber;
    SimulatedEngineScript dictationTranscriber;
    SimulatedInstallationScript installation;
    std::vector<SimulatedSideScript> sides{2};

    // Reads the "speech" section of a scenario file; null (no section) gives the defaults.
    // Throws ScenarioError when it is malformed.
    static SpeechScenario fromJson(const nlohmann::json& speechSection);
};

}  // namespace transcriber
