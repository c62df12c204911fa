#include "tool/StoredLanguageModel.h"

#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "models/AssetError.h"
#include "summary/platform/GenerationError.h"
#include "summary/platform/IdlePriority.h"

namespace transcriber {
namespace {

// Verifies the file the engine was given, once, when it is first needed.
class ModelFileCheck {
  public:
    ModelFileCheck(AssetStore store, std::filesystem::path given)
        : store_(std::move(store)), given_(std::move(given)) {}

    // Safe from any thread; the first caller hashes, later ones get its verdict.
    void require() {
        const std::lock_guard lock(mutex_);
        if (!verified_) {
            verified_ = !given_.empty() && verifiedPath() == given_;
        }
        if (!*verified_) {
            throw GenerationError("Die Datei des Sprachmodells ist beschädigt.");
        }
    }

  private:
    std::optional<std::filesystem::path> verifiedPath() const {
        try {
            return store_.path(ModelCatalogue::summarySetId, ModelRole::languageModel);
        } catch (const AssetError&) {
            return std::nullopt;
        }
    }

    const AssetStore store_;
    const std::filesystem::path given_;
    std::mutex mutex_;
    std::optional<bool> verified_;
};

// Expected requests reach the engine only once the file has proved right, since working ahead
// loads it: the first ones start the check on a thread of its own at the lowest priority, which
// hands the engine the latest list when the file passes. Destruction waits for that thread.
class CheckedEngine final : public SummaryEngine {
  public:
    CheckedEngine(std::shared_ptr<SummaryEngine> engine, std::shared_ptr<ModelFileCheck> check)
        : engine_(std::move(engine)), check_(std::move(check)) {}

    ~CheckedEngine() override {
        if (checker_.joinable()) {
            checker_.join();
        }
    }
    CheckedEngine(const CheckedEngine&) = delete;
    CheckedEngine& operator=(const CheckedEngine&) = delete;

    std::optional<SummaryUnavailable> unavailability() override {
        return engine_->unavailability();
    }

    GeneratedContent respond(const SummaryRequest& request) override {
        check_->require();
        return engine_->respond(request);
    }

    void prepare(std::vector<SummaryRequest> expected) override {
        const std::lock_guard lock(mutex_);
        if (verdict_) {
            if (*verdict_) {
                engine_->prepare(std::move(expected));
            }
            return;
        }
        waiting_ = std::move(expected);
        if (!checker_.joinable()) {
            checker_ = std::thread([this] { check(); });
        }
    }

    std::optional<GeneratedContent> answerMadeAhead(const SummaryRequest& request) const override {
        return engine_->answerMadeAhead(request);
    }

    void endPreparation() override {
        {
            const std::lock_guard lock(mutex_);
            ended_ = true;
        }
        engine_->endPreparation();
    }

  private:
    void check() {
        runAtIdlePriority();
        bool passed = true;
        try {
            check_->require();
        } catch (...) {
            passed = false;
        }
        const std::lock_guard lock(mutex_);
        verdict_ = passed;
        if (passed && !ended_) {
            engine_->prepare(std::move(waiting_));
        }
    }

    std::shared_ptr<SummaryEngine> engine_;
    std::shared_ptr<ModelFileCheck> check_;
    std::mutex mutex_;
    std::optional<bool> verdict_;
    bool ended_ = false;  // the call has ended: nothing more is prepared
    std::vector<SummaryRequest> waiting_;
    std::thread checker_;
};

}  // namespace

std::shared_ptr<SummaryEngine> storedLanguageModel(AssetStore store,
                                                   const SummaryEngineMaker& makeEngine) {
    std::filesystem::path likely;
    try {
        likely = store.likelyPath(ModelCatalogue::summarySetId, ModelRole::languageModel)
                     .value_or(std::filesystem::path());
    } catch (const AssetError&) {
        // A catalogue without a language model: the engine reports the model as not ready.
    }
    auto check = std::make_shared<ModelFileCheck>(std::move(store), likely);
    return std::make_shared<CheckedEngine>(makeEngine(likely), std::move(check));
}

}  // namespace transcriber
