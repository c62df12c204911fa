#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "summary/platform/SummaryEngine.h"

namespace transcriber {

// One request the simulated model received.
struct SimulatedLanguageModelRequest {
    std::size_t number;  // from 1, in order of arrival
    SummaryRequest request;

    // {"session":<number>,"instructions":…,"prompt":…,"includeSchemaInPrompt":true,
    //  "schema":<JSON schema>,"options":{"sampling":null,"temperature":null,
    //  "maximumResponseTokens":null}}: the record's form stays that of earlier versions, which
    // made a session per request and left every option to the model.
    nlohmann::ordered_json toJson() const;
};

// A deterministic language model for tests and the simulated build: scripted availability,
// locale support and answers, an optional failure, and a record of every request. Safe to use
// from several threads.
class SimulatedLanguageModel : public SummaryEngine {
  public:
    // Answer used for every request when no answers are scripted.
    static nlohmann::ordered_json defaultAnswer();

    SimulatedLanguageModel();

    // From the "languageModel" section of a scenario file (docs/scenario-file.md); null means the
    // section is absent and gives the defaults. Throws DescribedError naming the fault otherwise.
    static std::shared_ptr<SimulatedLanguageModel> fromScenario(const nlohmann::json& section);

    // Successive availability answers (nothing: available), one per read; the last repeats.
    // Default: available. German is asked about only when the answer is "available".
    void setAvailability(std::vector<std::optional<SummaryUnavailable>> answers);
    void setSupportsLocale(bool supported);
    // Request n (from 1) gets answers[n-1] as generated content; past the end the last repeats.
    // A non-object answer makes the request fail as an unreadable answer.
    void setAnswers(std::vector<nlohmann::ordered_json> answers);
    // Request `number` (from 1) fails with a GenerationError of this description.
    void failRequest(std::size_t number, std::string description);
    // Appends each request as one JSON line (toJson) to this file.
    void recordRequestsTo(std::filesystem::path file);

    std::vector<SimulatedLanguageModelRequest> requests() const;
    // How often the model was asked whether it serves German.
    std::size_t localeQueries() const;

    std::optional<SummaryUnavailable> unavailability() override;
    GeneratedContent respond(const SummaryRequest& request) override;

  private:
    mutable std::mutex mutex_;
    std::vector<std::optional<SummaryUnavailable>> availability_{std::nullopt};
    std::size_t availabilityReads_ = 0;
    bool supportsLocale_ = true;
    std::size_t localeQueries_ = 0;
    std::vector<nlohmann::ordered_json> answers_;
    std::map<std::size_t, std::string> failures_;
    std::optional<std::filesystem::path> recordFile_;
    std::vector<SimulatedLanguageModelRequest> requests_;
};

}  // namespace transcriber
