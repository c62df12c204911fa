/*
 * Plays a language model from a script. The setters store availability, answers and failures;
 * unavailability() and respond() pick from them by counting their own calls, and the accessors
 * hand out what was counted and kept. One mutex covers all of it, so concurrent requests get
 * distinct numbers and are recorded in that order.
 */
#include "summary/simulated/SimulatedLanguageModel.h"

#include <fstream>
#include <utility>

#include "summary/platform/GenerationError.h"

namespace transcriber {

namespace {

void appendLine(const std::filesystem::path& file, const nlohmann::ordered_json& record) {
    std::ofstream out(file, std::ios::app | std::ios::binary);
    // Prompts carry call text; ill-formed UTF-8 in it must not stop the record.
    out << record.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
    // Flushed before the check because a buffered write may fail only here; the stream's
    // destructor would not report it.
    out.flush();
    if (!out) {
        throw GenerationError(
            "Die Anfrage an das simulierte Sprachmodell konnte nicht aufgezeichnet werden.");
    }
}

}  // namespace

// The ordered JSON type keeps the keys as inserted, so the order of these assignments is the order
// in the recorded line.
nlohmann::ordered_json SimulatedLanguageModelRequest::toJson() const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["session"] = number;
    json["instructions"] = request.instructions;
    json["prompt"] = request.prompt;
    json["includeSchemaInPrompt"] = true;
    json["schema"] = request.schema.toJsonSchema();
    json["options"] = {
        {"sampling", nullptr}, {"temperature", nullptr}, {"maximumResponseTokens", nullptr}};
    return json;
}

nlohmann::ordered_json SimulatedLanguageModel::defaultAnswer() {
    return {{"concern", "Simuliertes Gespräch."},
            {"agreements", nlohmann::ordered_json::array()},
            {"todos", nlohmann::ordered_json::array()},
            {"callbackNeeded", false},
            {"callbackNote", ""}};
}

SimulatedLanguageModel::SimulatedLanguageModel() = default;

void SimulatedLanguageModel::setAvailability(
    std::vector<std::optional<SummaryUnavailable>> answers) {
    const std::lock_guard lock(mutex_);
    // unavailability() needs at least one entry: with none, size() - 1 would wrap around.
    if (answers.empty()) {
        answers.emplace_back(std::nullopt);
    }
    availability_ = std::move(answers);
    availabilityReads_ = 0;
}

void SimulatedLanguageModel::setSupportsLocale(bool supported) {
    const std::lock_guard lock(mutex_);
    supportsLocale_ = supported;
}

void SimulatedLanguageModel::setAnswers(std::vector<nlohmann::ordered_json> answers) {
    const std::lock_guard lock(mutex_);
    // The count of requests goes on: after three requests, a new list of five is first read at its
    // fourth answer.
    answers_ = std::move(answers);
}

void SimulatedLanguageModel::failRequest(std::size_t number, std::string description) {
    const std::lock_guard lock(mutex_);
    // Several numbers can be set to fail; a second call for the same number replaces its
    // description.
    failures_[number] = std::move(description);
}

void SimulatedLanguageModel::recordRequestsTo(std::filesystem::path file) {
    const std::lock_guard lock(mutex_);
    recordFile_ = std::move(file);
}

std::vector<SimulatedLanguageModelRequest> SimulatedLanguageModel::requests() const {
    const std::lock_guard lock(mutex_);
    return requests_;
}

std::size_t SimulatedLanguageModel::localeQueries() const {
    const std::lock_guard lock(mutex_);
    return localeQueries_;
}

std::optional<SummaryUnavailable> SimulatedLanguageModel::unavailability() {
    const std::lock_guard lock(mutex_);
    const std::size_t read = availabilityReads_++;
    // With two answers, reads 0, 1 and 2 take entries 0, 1 and 1.
    const auto answer = availability_[std::min(read, availability_.size() - 1)];
    if (answer) {
        return answer;
    }
    ++localeQueries_;
    return supportsLocale_ ? std::nullopt : std::optional(SummaryUnavailable::localeNotSupported);
}

// The request is written and stored before a scripted failure is looked up, so failing requests
// are recorded too. If writing throws, the request is not stored and the next one gets the same
// number.
GeneratedContent SimulatedLanguageModel::respond(const SummaryRequest& request) {
    const std::lock_guard lock(mutex_);
    SimulatedLanguageModelRequest received{requests_.size() + 1, request};
    if (recordFile_) {
        appendLine(*recordFile_, received.toJson());
    }
    requests_.push_back(std::move(received));
    const std::size_t number = requests_.size();
    if (const auto failure = failures_.find(number); failure != failures_.end()) {
        throw GenerationError(failure->second);
    }
    if (answers_.empty()) {
        return GeneratedContent::fromJson(defaultAnswer());
    }
    // With two answers, request 3 gives min(3, 2) - 1 = 1, the last one; the empty list was
    // handled above.
    return GeneratedContent::fromJson(answers_[std::min(number, answers_.size()) - 1]);
}

}  // namespace transcriber
