#include "summary/llama/LlamaCallState.h"

#include <chrono>
#include <thread>
#include <utility>

#include "summary/llama/LlamaEngineError.h"
#include "summary/llama/LlamaStart.h"

namespace transcriber {

LlamaCallState::LlamaCallState(std::filesystem::path modelFile, LlamaSettings settings)
    : modelFile_(std::move(modelFile)),
      settings_(settings),
      promptCache_(settings.promptCacheBytes,
                   OpeningStore(settings.openingDirectory, settings.promptCacheBytes)) {}

std::shared_ptr<LlamaModel> LlamaCallState::model(const std::atomic<bool>* abandon) {
    std::unique_lock lock(loading_, std::defer_lock);
    if (abandon != nullptr) {
        lock.lock();
    } else {
        // Others hold the lock only for a moment, unless they load in the background.
        while (!lock.try_lock()) {
            if (backgroundLoading_) {
                return requestsOwnModel();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    if (!model_) {
        const std::lock_guard requests(requestLoading_);
        model_ = requestsModel_;
    }
    if (!model_) {
        backgroundLoading_ = abandon != nullptr;
        try {
            model_ = load(abandon);
        } catch (...) {
            backgroundLoading_ = false;
            throw;
        }
        backgroundLoading_ = false;
    }
    return model_;
}

std::shared_ptr<LlamaModel> LlamaCallState::requestsOwnModel() {
    const std::lock_guard lock(requestLoading_);
    if (!requestsModel_) {
        requestsModel_ = load(nullptr);
    }
    return requestsModel_;
}

std::shared_ptr<LlamaModel> LlamaCallState::load(const std::atomic<bool>* abandon) {
    if (!startLlamaCpp()) {
        throw LlamaEngineError::engineFailure();
    }
    // A file replaced during the load would leave its identity naming other weights.
    const auto identity = openingIdentity(modelFile_);
    auto model = std::make_shared<LlamaModel>(modelFile_, abandon);
    if (openingIdentity(modelFile_) == identity) {
        promptCache_.identifyModel(identity);
    }
    return model;
}

void LlamaCallState::keepAnswerAhead(const GenerationRequest& request,
                                     const GeneratedText& answer) {
    const std::lock_guard lock(mutex_);
    answersAhead_.emplace_back(request, answer);
    if (answersAhead_.size() > answersAheadKept) {
        answersAhead_.pop_front();
    }
}

std::optional<GeneratedText> LlamaCallState::answerAhead(const GenerationRequest& request) const {
    const std::lock_guard lock(mutex_);
    for (const auto& [made, answer] : answersAhead_) {
        if (made == request) {
            return answer;
        }
    }
    return std::nullopt;
}

void LlamaCallState::record(const GenerationStatistics& statistics) {
    const std::lock_guard lock(mutex_);
    requests_.push_back(statistics);
}

std::vector<GenerationStatistics> LlamaCallState::requests() const {
    const std::lock_guard lock(mutex_);
    return requests_;
}

}  // namespace transcriber
