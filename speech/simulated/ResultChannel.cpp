#include "speech/simulated/ResultChannel.h"

#include <utility>

#include "transcript/DescribedError.h"

namespace transcriber {

void ResultChannel::push(SpeechResult result) {
    {
        std::lock_guard lock(mutex_);
        if (ended_) {
            return;
        }
        pending_.push_back(std::move(result));
    }
    changed_.notify_all();
}

void ResultChannel::fail(std::string error) {
    {
        std::lock_guard lock(mutex_);
        if (ended_) {
            return;
        }
        ended_ = true;
        error_ = std::move(error);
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

std::optional<SpeechResult> ResultChannel::next() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !pending_.empty() || ended_; });
    if (!pending_.empty()) {
        SpeechResult result = std::move(pending_.front());
        pending_.pop_front();
        return result;
    }
    readToEnd_ = true;
    changed_.notify_all();
    if (error_) {
        const std::string error = std::exchange(error_, std::nullopt).value();
        throw DescribedError(error);
    }
    return std::nullopt;
}

void ResultChannel::waitUntilReadToEnd() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return readToEnd_; });
}

}  // namespace transcriber
