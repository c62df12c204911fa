#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "summary/platform/LanguageModelPlatform.h"

namespace transcriber {

// One request the simulated model received.
struct SimulatedLanguageModelRequest {
    std::size_t session;  // 1-based number of the session that made it, in order of creation
    std::string instructions;
    std::string prompt;
    bool includeSchemaInPrompt;
    GenerationSchema schema;
    GenerationOptions options;

    // {"session":…,"instructions":…,"prompt":…,"includeSchemaInPrompt":…,"schema":<JSON schema>,
    //  "options":{"sampling":null|…,"temperature":null|…,"maximumResponseTokens":null|…}}
    nlohmann::ordered_json toJson() const;
};

// A deterministic language-model platform for tests and the simulated build: scripted
// availability, locale support and answers, an optional failure, and a record of every request.
// All state lives in this object (shared with the models and sessions it hands out); it is safe to
// use from several threads.
class SimulatedLanguageModel : public LanguageModelPlatform {
  public:
    // Answer used for every request when no answers are scripted.
    static nlohmann::ordered_json defaultAnswer();

    SimulatedLanguageModel();

    // From the "languageModel" section of a scenario file (docs/scenario-file.md); null means the
    // section is absent and gives the defaults. Throws DescribedError naming the fault otherwise.
    static std::shared_ptr<SimulatedLanguageModel> fromScenario(const nlohmann::json& section);

    // Successive availability answers, one per read; the last repeats. Default: available.
    void setAvailability(std::vector<SystemLanguageModel::Availability> answers);
    void setSupportsLocale(bool supported);
    // Request n (from 1) gets answers[n-1] as generated content; past the end the last repeats.
    // A non-object answer makes the request fail as an unreadable answer.
    void setAnswers(std::vector<nlohmann::ordered_json> answers);
    // Request `number` (from 1) fails with a GenerationError of this description.
    void failRequest(std::size_t number, std::string description);
    // Appends each request as one JSON line (toJson) to this file.
    void recordRequestsTo(std::filesystem::path file);

    std::vector<SimulatedLanguageModelRequest> requests() const;
    // Locale identifiers asked of supportsLocale, in order.
    std::vector<std::string> localeQueries() const;

    std::shared_ptr<SystemLanguageModel> defaultModel() override;

    // The simulated model's shared state; public only for its model and session objects.
    struct State;

  private:
    std::shared_ptr<State> state_;
};

}  // namespace transcriber
