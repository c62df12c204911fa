#include "speech/platform/ResultChannel.h"

#include <utility>

namespace transcriber {

void ResultChannel::put(SpeechResult result) {
    {
        std::lock_guard lock(mutex_);
        if (ended_) return;
        results_.push_back(std::move(result));
    }
    changed_.notify_all();
}

void ResultChannel::end() {
    {
        std::lock_guard lock(mutex_);
        ended_ = true;
    }
    changed_.notify_all();
}

void ResultChannel::fail(std::exception_ptr error) {
    {
        std::lock_guard lock(mutex_);
        if (ended_) return;
        ended_ = true;
        error_ = std::move(error);
    }
    changed_.notify_all();
}

std::optional<SpeechResult> ResultChannel::next() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return ended_ || !results_.empty(); });
    if (!results_.empty()) {
        SpeechResult result = std::move(results_.front());
        results_.pop_front();
        return result;
    }
    readToEnd_ = true;
    changed_.notify_all();
    if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
    return std::nullopt;
}

void ResultChannel::waitUntilReadToEnd() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return readToEnd_; });
}

}  // namespace transcriber
