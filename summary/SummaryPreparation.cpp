#include "summary/SummaryPreparation.h"

#include <utility>

#include "summary/CallSummarizer.h"

namespace transcriber {

SummaryPreparation::SummaryPreparation(SummaryEngine& engine) : engine_(engine) {}

SummaryPreparation::~SummaryPreparation() { end(); }

void SummaryPreparation::settled(std::vector<TranscriptSegment> transcript) {
    const std::lock_guard lock(mutex_);
    if (ending_) {
        return;
    }
    latest_ = std::move(transcript);
    if (!thread_.joinable()) {
        thread_ = std::thread([this] { run(); });
    }
    changed_.notify_one();
}

void SummaryPreparation::end() {
    {
        const std::lock_guard lock(mutex_);
        if (ended_) {
            return;
        }
        ending_ = true;
    }
    changed_.notify_one();
    if (thread_.joinable()) {
        thread_.join();
    }
    engine_.endPreparation();
    const std::lock_guard lock(mutex_);
    ended_ = true;
}

void SummaryPreparation::run() {
    for (;;) {
        std::vector<TranscriptSegment> transcript;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return ending_ || latest_.has_value(); });
            if (ending_) {
                return;
            }
            transcript = std::move(*latest_);
            latest_.reset();
        }
        try {
            engine_.prepare(CallSummarizer::expectedRequests(engine_, transcript));
        } catch (...) {
            // Only preparation is lost: the summary asks for everything it needs itself.
        }
    }
}

}  // namespace transcriber
