#include "speech/platform/AnalyzerInputStream.h"

#include <utility>

namespace transcriber {

void AnalyzerInputStream::yield(AnalyzerInput input) {
    {
        std::lock_guard lock(mutex_);
        if (finished_) {
            return;
        }
        queue_.push_back(std::move(input));
    }
    changed_.notify_one();
}

void AnalyzerInputStream::finish() {
    {
        std::lock_guard lock(mutex_);
        finished_ = true;
    }
    changed_.notify_all();
}

std::optional<AnalyzerInput> AnalyzerInputStream::next() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !queue_.empty() || finished_; });
    if (queue_.empty()) {
        return std::nullopt;
    }
    AnalyzerInput input = std::move(queue_.front());
    queue_.pop_front();
    return input;
}

}  // namespace transcriber
