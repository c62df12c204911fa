#include "summary/simulated/SimulatedLanguageModel.h"

#include <fstream>
#include <map>
#include <utility>

#include "summary/platform/GenerationError.h"

namespace transcriber {

struct SimulatedLanguageModel::State {
    mutable std::mutex mutex;
    std::vector<SystemLanguageModel::Availability> availability{
        SystemLanguageModel::Availability::available()};
    std::size_t availabilityReads = 0;
    bool supportsLocale = true;
    std::vector<std::string> localeQueries;
    std::vector<nlohmann::ordered_json> answers;
    std::map<std::size_t, std::string> failures;
    std::optional<std::filesystem::path> recordFile;
    std::size_t sessions = 0;
    std::vector<SimulatedLanguageModelRequest> requests;
};

namespace {

using State = SimulatedLanguageModel::State;

nlohmann::ordered_json optionalJson(const auto& value) {
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

nlohmann::ordered_json samplingJson(const std::optional<SamplingMode>& sampling) {
    if (!sampling) {
        return nullptr;
    }
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    switch (sampling->kind) {
        case SamplingMode::Kind::greedy:
            json["kind"] = "greedy";
            break;
        case SamplingMode::Kind::randomTop:
            json["kind"] = "randomTop";
            json["top"] = sampling->top;
            break;
        case SamplingMode::Kind::randomProbabilityThreshold:
            json["kind"] = "randomProbabilityThreshold";
            json["probabilityThreshold"] = sampling->probabilityThreshold;
            break;
    }
    json["seed"] = optionalJson(sampling->seed);
    return json;
}

void appendLine(const std::filesystem::path& file, const nlohmann::ordered_json& record) {
    std::ofstream out(file, std::ios::app | std::ios::binary);
    // Prompts carry call text; ill-formed UTF-8 in it must not stop the record.
    out << record.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
    out.flush();
    if (!out) {
        throw GenerationError(
            "Die Anfrage an das simulierte Sprachmodell konnte nicht aufgezeichnet werden.");
    }
}

class SimulatedSession : public LanguageModelSession {
  public:
    SimulatedSession(std::shared_ptr<State> state, std::size_t number, std::string instructions)
        : state_(std::move(state)), number_(number), instructions_(std::move(instructions)) {}

    GeneratedContent respond(const std::string& prompt, const GenerationSchema& schema,
                             bool includeSchemaInPrompt,
                             const GenerationOptions& options) override {
        std::lock_guard lock(state_->mutex);
        SimulatedLanguageModelRequest request{number_, instructions_, prompt, includeSchemaInPrompt,
                                              schema,  options};
        if (state_->recordFile) {
            appendLine(*state_->recordFile, request.toJson());
        }
        state_->requests.push_back(std::move(request));
        const std::size_t requestNumber = state_->requests.size();
        if (const auto failure = state_->failures.find(requestNumber);
            failure != state_->failures.end()) {
            throw GenerationError(failure->second);
        }
        if (state_->answers.empty()) {
            return GeneratedContent::fromJson(SimulatedLanguageModel::defaultAnswer());
        }
        const std::size_t index = std::min(requestNumber, state_->answers.size()) - 1;
        return GeneratedContent::fromJson(state_->answers[index]);
    }

  private:
    std::shared_ptr<State> state_;
    std::size_t number_;
    std::string instructions_;
};

class SimulatedModel : public SystemLanguageModel {
  public:
    explicit SimulatedModel(std::shared_ptr<State> state) : state_(std::move(state)) {}

    Availability availability() const override {
        std::lock_guard lock(state_->mutex);
        const std::size_t read = state_->availabilityReads++;
        return state_->availability[std::min(read, state_->availability.size() - 1)];
    }

    bool supportsLocale(const std::string& localeIdentifier) const override {
        std::lock_guard lock(state_->mutex);
        state_->localeQueries.push_back(localeIdentifier);
        return state_->supportsLocale;
    }

    std::unique_ptr<LanguageModelSession> makeSession(const std::string& instructions) override {
        std::lock_guard lock(state_->mutex);
        return std::make_unique<SimulatedSession>(state_, ++state_->sessions, instructions);
    }

  private:
    std::shared_ptr<State> state_;
};

}  // namespace

nlohmann::ordered_json SimulatedLanguageModelRequest::toJson() const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["session"] = session;
    json["instructions"] = instructions;
    json["prompt"] = prompt;
    json["includeSchemaInPrompt"] = includeSchemaInPrompt;
    json["schema"] = schema.toJsonSchema();
    json["options"] = {{"sampling", samplingJson(options.sampling)},
                       {"temperature", optionalJson(options.temperature)},
                       {"maximumResponseTokens", optionalJson(options.maximumResponseTokens)}};
    return json;
}

nlohmann::ordered_json SimulatedLanguageModel::defaultAnswer() {
    return {{"concern", "Simuliertes Gespräch."},
            {"agreements", nlohmann::ordered_json::array()},
            {"todos", nlohmann::ordered_json::array()},
            {"callbackNeeded", false},
            {"callbackNote", ""}};
}

SimulatedLanguageModel::SimulatedLanguageModel() : state_(std::make_shared<State>()) {}

void SimulatedLanguageModel::setAvailability(
    std::vector<SystemLanguageModel::Availability> answers) {
    std::lock_guard lock(state_->mutex);
    if (answers.empty()) {
        answers.push_back(SystemLanguageModel::Availability::available());
    }
    state_->availability = std::move(answers);
    state_->availabilityReads = 0;
}

void SimulatedLanguageModel::setSupportsLocale(bool supported) {
    std::lock_guard lock(state_->mutex);
    state_->supportsLocale = supported;
}

void SimulatedLanguageModel::setAnswers(std::vector<nlohmann::ordered_json> answers) {
    std::lock_guard lock(state_->mutex);
    state_->answers = std::move(answers);
}

void SimulatedLanguageModel::failRequest(std::size_t number, std::string description) {
    std::lock_guard lock(state_->mutex);
    state_->failures[number] = std::move(description);
}

void SimulatedLanguageModel::recordRequestsTo(std::filesystem::path file) {
    std::lock_guard lock(state_->mutex);
    state_->recordFile = std::move(file);
}

std::vector<SimulatedLanguageModelRequest> SimulatedLanguageModel::requests() const {
    std::lock_guard lock(state_->mutex);
    return state_->requests;
}

std::vector<std::string> SimulatedLanguageModel::localeQueries() const {
    std::lock_guard lock(state_->mutex);
    return state_->localeQueries;
}

std::shared_ptr<SystemLanguageModel> SimulatedLanguageModel::defaultModel() {
    return std::make_shared<SimulatedModel>(state_);
}

}  // namespace transcriber
