#pragma once

#include <atomic>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "summary/llama/LlamaGeneration.h"
#include "summary/llama/LlamaModel.h"
#include "summary/llama/LlamaSettings.h"
#include "summary/llama/PromptCache.h"

namespace transcriber {

// What the requests of one call share: the model file, the settings, the model
// once it is loaded, the evaluated prompt beginnings and the answers made ahead. The model is
// loaded by the first request or by working ahead, and then kept for the requests that follow.
// Any thread; each member guards itself.
class LlamaCallState {
  public:
    // Answers made ahead that are kept at most; the oldest goes first.
    static constexpr std::size_t answersAheadKept = 8;

    LlamaCallState(std::filesystem::path modelFile, LlamaSettings settings);

    const std::filesystem::path& modelFile() const { return modelFile_; }
    const LlamaSettings& settings() const { return settings_; }

    // Loads the model on first use; a load given `abandon` (working ahead's) gives way to live
    // recognition's decodes and is given up as soon as `abandon` is set. A request (no `abandon`)
    // never waits for such a load: it runs at the lowest priority and may take minutes on a busy
    // machine to reach the point where it sees that it is abandoned, so the request loads a copy
    // of its own meanwhile (the weights are mapped from the same file; the repacked ones exist
    // twice until the background load gives up). Throws LlamaEngineError::modelNotLoadable.
    std::shared_ptr<LlamaModel> model(const std::atomic<bool>* abandon = nullptr);
    PromptCache& promptCache() { return promptCache_; }
    // A load given `abandon` runs now. For tests.
    bool loadingInBackground() const { return backgroundLoading_; }

    // Ends working ahead for good: the first real request calls it, and whatever runs ahead
    // fails its next evaluation at once.
    void endWorkingAhead() { workingAheadEnded_ = true; }
    const std::atomic<bool>& workingAheadEnded() const { return workingAheadEnded_; }

    // An answer made ahead for exactly `request`.
    void keepAnswerAhead(const GenerationRequest& request, const GeneratedText& answer);
    std::optional<GeneratedText> answerAhead(const GenerationRequest& request) const;

    // What each request so far cost, in order.
    void record(const GenerationStatistics& statistics);
    std::vector<GenerationStatistics> requests() const;

  private:
    std::shared_ptr<LlamaModel> load(const std::atomic<bool>* abandon);
    // The copy requests loaded while a background load ran; loads it on first use.
    std::shared_ptr<LlamaModel> requestsOwnModel();

    std::filesystem::path modelFile_;
    LlamaSettings settings_;
    // Held for a whole load, which may run at the lowest priority while working ahead: nothing
    // else waits for it, so the answers made ahead stay readable during a load.
    std::mutex loading_;
    std::shared_ptr<LlamaModel> model_;            // guarded by loading_
    std::atomic<bool> backgroundLoading_ = false;  // a load given `abandon` holds loading_
    std::mutex requestLoading_;                    // taken after loading_ where both are held
    std::shared_ptr<LlamaModel> requestsModel_;    // guarded by requestLoading_
    mutable std::mutex mutex_;                     // guards requests_ and answersAhead_
    std::vector<GenerationStatistics> requests_;
    std::deque<std::pair<GenerationRequest, GeneratedText>> answersAhead_;
    PromptCache promptCache_;
    std::atomic<bool> workingAheadEnded_ = false;
};

}  // namespace transcriber
