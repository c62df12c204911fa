// Engines of transcriber-tool-engine-test: the production engines, but on model files named by
// the test's environment, because a generated model cannot enter the verified model store. The
// whole-call benchmark also sets TRANSCRIBER_TEST_WHOLE_WINDOW=1 (whisper's production window
// rule), TRANSCRIBER_TEST_LONGEST_TEXT and TRANSCRIBER_TEST_LONGEST_LIST (answer bounds),
// TRANSCRIBER_WORK_AHEAD=off (as the production tool reads it), TRANSCRIBER_TEST_REQUEST_LOG
// (a file that gets one JSON line per summary request when the tool ends) and
// TRANSCRIBER_TEST_OPENING_DIRECTORY (where evaluated openings are kept between calls; without
// it, nowhere).
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "speech/whisper/WhisperRecognisers.h"
#include "summary/llama/LlamaSummaryEngine.h"
#include "tool/EngineAborts.h"
#include "tool/Platforms.h"
#include "tool/WorkAheadSwitch.h"

namespace transcriber {
namespace {

// A missing variable gives an empty path: the files then count as not installed, as in production.
std::filesystem::path pathFromEnvironment(const char* name) {
    const char* const value = std::getenv(name);
    return value == nullptr ? std::filesystem::path() : std::filesystem::path(value);
}

int numberFromEnvironment(const char* name, int fallback) {
    const char* const value = std::getenv(name);
    return value == nullptr ? fallback : std::stoi(value);
}

// Passes everything to the engine and, when the tool lets go of it at the end, writes what each
// summary request cost: the benchmark's breakdown of the time after the end frame.
class RequestLoggingEngine : public SummaryEngine {
  public:
    RequestLoggingEngine(std::shared_ptr<LlamaSummaryEngine> engine, std::filesystem::path log)
        : engine_(std::move(engine)), log_(std::move(log)) {}

    RequestLoggingEngine(const RequestLoggingEngine&) = delete;
    RequestLoggingEngine& operator=(const RequestLoggingEngine&) = delete;

    ~RequestLoggingEngine() override {
        std::ofstream file(log_);
        for (const auto& request : engine_->requestStatistics()) {
            file << nlohmann::json{{"promptTokens", request.promptTokens},
                                   {"reusedTokens", request.reusedTokens},
                                   {"answeredAhead", request.answeredAhead},
                                   {"generatedTokens", request.generatedTokens},
                                   {"promptSeconds", request.promptSeconds},
                                   {"generationSeconds", request.generationSeconds}}
                        .dump()
                 << '\n';
        }
    }

    std::optional<SummaryUnavailable> unavailability() override {
        return engine_->unavailability();
    }
    GeneratedContent respond(const SummaryRequest& request) override {
        return engine_->respond(request);
    }
    void prepare(std::vector<SummaryRequest> expected) override {
        engine_->prepare(std::move(expected));
    }
    std::optional<GeneratedContent> answerMadeAhead(const SummaryRequest& request) const override {
        return engine_->answerMadeAhead(request);
    }
    void endPreparation() override { engine_->endPreparation(); }

  private:
    std::shared_ptr<LlamaSummaryEngine> engine_;
    std::filesystem::path log_;
};

}  // namespace

Platforms makePlatforms() {
    endOnEngineAbort();
    LlamaSettings summary;
    summary.longestText =
        numberFromEnvironment("TRANSCRIBER_TEST_LONGEST_TEXT", summary.longestText);
    summary.longestList =
        numberFromEnvironment("TRANSCRIBER_TEST_LONGEST_LIST", summary.longestList);
    summary.workAhead = workAheadWanted();
    summary.openingDirectory = pathFromEnvironment("TRANSCRIBER_TEST_OPENING_DIRECTORY");
    auto engine = std::make_shared<LlamaSummaryEngine>(
        pathFromEnvironment("TRANSCRIBER_TEST_LLAMA_MODEL"), summary);
    const auto requestLog = pathFromEnvironment("TRANSCRIBER_TEST_REQUEST_LOG");
    return Platforms{
        makeWhisperRecognisers(
            // Decoded on the cheap live path of a model fine-tuned for cut windows, as the
            // whisper engine tests do: these tests are about the tool, not the window rule.
            WhisperModelPaths{pathFromEnvironment("TRANSCRIBER_TEST_WHISPER_MODEL"),
                              pathFromEnvironment("TRANSCRIBER_TEST_VAD_MODEL"), true}),
        // Without a language model the summary is reported unavailable.
        requestLog.empty() ? std::shared_ptr<SummaryEngine>(std::move(engine))
                           : std::make_shared<RequestLoggingEngine>(std::move(engine), requestLog)};
}

}  // namespace transcriber
