#include "speech/whisper/DecodeQueue.h"

namespace transcriber {

bool decodeWithFallback(const DecodeJob& job, std::chrono::steady_clock::time_point decodeStarts) {
    return job.careful && decodeStarts - job.queuedAt <= fallbackOnlyWithin;
}

void DecodeQueue::pushFinal(DecodeJob job) {
    job.queuedAt = std::chrono::steady_clock::now();  // before any wait: waiting means behind
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return closed_ || finalSamples_ < finalSamplesLimit; });
        if (closed_) {
            return;
        }
        interim_.reset();
        if (handedOutInterim_ != std::pair{job.start, job.end}) {
            interimSuperseded_ = true;
        }
        handedOutInterim_.reset();
        finalSamples_ += static_cast<std::int64_t>(job.samples.size());
        finals_.push_back(std::move(job));
    }
    changed_.notify_all();
}

void DecodeQueue::offerInterim(DecodeJob job, bool replacesRunning) {
    job.queuedAt = std::chrono::steady_clock::now();
    {
        std::lock_guard lock(mutex_);
        if (closed_ || !finals_.empty()) {
            return;
        }
        if (replacesRunning && handedOutInterim_) {
            interimSuperseded_ = true;
        }
        interim_ = std::move(job);
    }
    changed_.notify_one();
}

void DecodeQueue::close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    changed_.notify_all();
}

void DecodeQueue::cancel() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        finals_.clear();
        finalSamples_ = 0;
        interim_.reset();
    }
    changed_.notify_all();
}

std::optional<DecodeJob> DecodeQueue::next() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return closed_ || !finals_.empty() || interim_; });
    if (!finals_.empty()) {
        DecodeJob job = std::move(finals_.front());
        finals_.pop_front();
        finalSamples_ -= static_cast<std::int64_t>(job.samples.size());
        handedOutInterim_.reset();
        changed_.notify_all();
        return job;
    }
    if (interim_) {
        std::optional<DecodeJob> job = std::move(interim_);
        interim_.reset();
        interimSuperseded_ = false;
        handedOutInterim_ = std::pair{job->start, job->end};
        return job;
    }
    return std::nullopt;
}

}  // namespace transcriber
