#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "summary/llama/LlamaCallState.h"
#include "summary/llama/LlamaSettings.h"
#include "summary/llama/LlamaWorkAhead.h"
#include "summary/platform/SummaryEngine.h"

namespace transcriber {

// The summary engine over llama.cpp, for one call. The model file is read (memory-mapped) when
// working ahead starts or the first request comes, and then serves every request of this engine;
// each request runs in a fresh context of its own, with the instructions and the schema's
// description as the system message and the prompt as the user message, held to the schema by a
// grammar.
class LlamaSummaryEngine : public SummaryEngine {
  public:
    LlamaSummaryEngine(const std::filesystem::path& modelFile, LlamaSettings settings);

    std::optional<SummaryUnavailable> unavailability() override;

    // Loads the model on the first request. Throws LlamaEngineError (model not loadable, cut off,
    // prompt too long, engine failure) or GenerationError (an answer that is no JSON object).
    GeneratedContent respond(const SummaryRequest& request) override;

    // Works ahead on them (LlamaWorkAhead) unless the settings say not to.
    void prepare(std::vector<SummaryRequest> expected) override;
    std::optional<GeneratedContent> answerMadeAhead(const SummaryRequest& request) const override;
    void endPreparation() override;

    // Waits until working ahead has done all it can for the requests expected so far; for tests
    // and benchmarks.
    void waitUntilPrepared() {
        if (workAhead_) {
            workAhead_->waitUntilIdle();
        }
    }

    // What each request so far cost (tokens and time), in order; for benchmarks.
    std::vector<GenerationStatistics> requestStatistics() const { return call_->requests(); }

  private:
    std::shared_ptr<LlamaCallState> call_;
    std::unique_ptr<LlamaWorkAhead> workAhead_;  // none when the settings turn it off
};

// The engine the tool uses, with the default settings (docs/language-model.md), working ahead as
// `workAhead` says, and evaluated openings kept under $XDG_CACHE_HOME (default ~/.cache)
// /transcriber-tool/openings.
std::shared_ptr<SummaryEngine> makeLlamaSummaryEngine(const std::filesystem::path& modelFile,
                                                      bool workAhead = true);

}  // namespace transcriber
