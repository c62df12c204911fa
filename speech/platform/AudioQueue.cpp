#include "speech/platform/AudioQueue.h"

#include <utility>

namespace transcriber {

namespace {

double secondsOf(const AudioChunk& chunk) {
    return static_cast<double>(chunk.frameCount()) / chunk.format.sampleRate;
}

}  // namespace

void AudioQueue::push(AudioChunk chunk) {
    {
        std::unique_lock lock(roomMutex_);
        roomChanged_.wait(lock, [this] { return finished_ || queuedSeconds_ < limitSeconds_; });
        if (finished_) {
            return;
        }
        ++queuedUnits_;
        queuedSeconds_ += secondsOf(chunk);
    }
    queue_.put(std::move(chunk));
}

void AudioQueue::finish() {
    {
        std::lock_guard lock(roomMutex_);
        finished_ = true;
    }
    roomChanged_.notify_all();
    queue_.end();
}

std::optional<AudioChunk> AudioQueue::next() {
    auto input = queue_.next();
    if (input) {
        {
            std::lock_guard lock(roomMutex_);
            --queuedUnits_;
            // Exactly zero once empty, so rounding never builds up over a long call.
            queuedSeconds_ = queuedUnits_ == 0 ? 0 : queuedSeconds_ - secondsOf(*input);
        }
        roomChanged_.notify_all();
    }
    return input;
}

}  // namespace transcriber
