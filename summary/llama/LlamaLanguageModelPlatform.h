#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "summary/llama/LlamaEngine.h"
#include "summary/llama/LlamaSettings.h"
#include "summary/llama/LlamaWorkAhead.h"
#include "summary/platform/LanguageModelPlatform.h"

namespace transcriber {

// The language-model platform over llama.cpp, for one call. The model file is read (memory-mapped)
// when working ahead starts or a summary is asked for, and then serves every request of this
// platform; each request still runs in a fresh context of its own.
class LlamaLanguageModelPlatform : public LanguageModelPlatform {
  public:
    LlamaLanguageModelPlatform(const std::filesystem::path& modelFile, LlamaSettings settings);

    std::shared_ptr<SystemLanguageModel> defaultModel() override;

    // Works ahead on them (LlamaWorkAhead) unless the settings say not to.
    void expect(std::vector<ExpectedRequest> requests) override;
    std::optional<GeneratedContent> answerMadeAhead(const ExpectedRequest& request) const override;

    // Waits until working ahead has done all it can for the requests expected so far; for tests
    // and benchmarks.
    void waitUntilPrepared() {
        if (workAhead_) workAhead_->waitUntilIdle();
    }

    // What each request so far cost (tokens and time), in order; for benchmarks.
    std::vector<GenerationStatistics> requestStatistics() const { return engine_->requests(); }

  private:
    std::shared_ptr<LlamaEngine> engine_;
    std::unique_ptr<LlamaWorkAhead> workAhead_;  // none when the settings turn it off
};

// The platform the tool uses, with the default settings (docs/language-model.md), working ahead
// as `workAhead` says, and evaluated openings kept under $XDG_CACHE_HOME (default ~/.cache)
// /transcriber-tool/openings.
std::shared_ptr<LanguageModelPlatform> makeLlamaLanguageModelPlatform(
    const std::filesystem::path& modelFile, bool workAhead = true);

}  // namespace transcriber
