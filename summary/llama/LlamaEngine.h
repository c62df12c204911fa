#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "summary/llama/LlamaGeneration.h"
#include "summary/llama/LlamaModel.h"
#include "summary/llama/LlamaSettings.h"
#include "summary/llama/PromptCache.h"

namespace transcriber {

// Turns off all log output of llama.cpp, ggml and llama.cpp's helper library. Idempotent.
void silenceLlamaLogs();

// Silences the logs, loads the CPU backend and initialises llama.cpp, once; false when no CPU
// backend runs on this processor (no llama.cpp function may be called then). Any thread.
bool startLlamaEngine();

// What the requests of one platform share: the model file, the settings, the model once it is
// loaded and the evaluated prompt opening. The model is loaded by the first request, not before,
// and then kept for the requests that follow.
class LlamaEngine {
  public:
    LlamaEngine(std::filesystem::path modelFile, LlamaSettings settings);

    const std::filesystem::path& modelFile() const { return modelFile_; }
    const LlamaSettings& settings() const { return settings_; }

    // Loads the model on first use. Throws LlamaEngineError::modelNotLoadable.
    std::shared_ptr<LlamaModel> model();
    PromptCache& promptCache() { return promptCache_; }

    // What each request so far cost, in order.
    void record(const GenerationStatistics& statistics);
    std::vector<GenerationStatistics> requests() const;

  private:
    std::filesystem::path modelFile_;
    LlamaSettings settings_;
    mutable std::mutex mutex_;
    std::shared_ptr<LlamaModel> model_;
    std::vector<GenerationStatistics> requests_;
    PromptCache promptCache_;
};

}  // namespace transcriber
