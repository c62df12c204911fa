#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "speech/platform/SpeechRecognisers.h"
#include "speech/simulated/SimulatedSide.h"
#include "speech/simulated/SpeechScenario.h"

namespace transcriber {

// Deterministic recognisers for tests and the simulated build of the tool, driven by a scenario.
// Streams are numbered in the order they are opened: the driver opens the local side's first
// (0), then the remote side's (1); later ones get an empty script.
class SimulatedRecognisers : public SpeechRecognisers {
  public:
    explicit SimulatedRecognisers(SpeechScenario scenario) : scenario_(std::move(scenario)) {}
    SimulatedRecognisers(const SimulatedRecognisers&) = delete;
    SimulatedRecognisers& operator=(const SimulatedRecognisers&) = delete;

    // From the "speech" section of a scenario file; throws ScenarioError when it is malformed.
    static std::shared_ptr<SimulatedRecognisers> fromScenario(const nlohmann::json& speechSection);

    bool runsHere(Recogniser recogniser) override;
    std::optional<Locale> supportedLocale(Recogniser recogniser,
                                          const Locale& equivalentTo) override;
    AssetStatus assetStatus(Recogniser recogniser) override;
    // Throws the scenario's request error whether or not anything is missing, its install error
    // only when something is.
    void installAssets(Recogniser recogniser) override;
    std::unique_ptr<RecognitionStream> openStream(Recogniser recogniser,
                                                  const Locale& locale) override;

    // Every call so far, in order, e.g. "supportedLocale(general, de_DE)",
    // "openStream(dictation, de_DE)".
    std::vector<std::string> calls() const;
    // The audio stream number `side` has received so far.
    ReceivedAudio receivedAudio(std::size_t side) const;
    // A result for stream number `side`, beyond its script; dropped once the stream is closed.
    void deliverResult(std::size_t side, const SpeechResult& result);

  private:
    void record(std::string call) const;
    SimulatedEngineScript& script(Recogniser recogniser);
    std::shared_ptr<SimulatedSide> side(std::size_t index) const;

    mutable std::mutex mutex_;  // guards everything below
    SpeechScenario scenario_;
    mutable std::vector<std::string> calls_;
    std::vector<std::shared_ptr<SimulatedSide>> sides_;
};

}  // namespace transcriber
