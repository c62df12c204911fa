#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <utility>

namespace transcriber {

// Unbounded first-in-first-out queue from one thread to a reader on another. Putting never blocks
// and never drops. The queue ends once, normally or with an error; whatever comes after the end is
// ignored, and the reader still takes everything queued before it.
template <typename T>
class EndableQueue {
  public:
    void put(T item) {
        {
            std::lock_guard lock(mutex_);
            if (ended_) {
                return;
            }
            items_.push_back(std::move(item));
        }
        changed_.notify_all();
    }

    void end() { endWith(nullptr); }
    void fail(std::exception_ptr error) { endWith(std::move(error)); }

    // Blocks for the next item; nothing once ended and drained; rethrows the error it ended
    // with, once.
    std::optional<T> next() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return ended_ || !items_.empty(); });
        if (!items_.empty()) {
            T item = std::move(items_.front());
            items_.pop_front();
            return item;
        }
        readToEnd_ = true;
        changed_.notify_all();
        if (error_) {
            std::rethrow_exception(std::exchange(error_, nullptr));
        }
        return std::nullopt;
    }

    // Blocks until the reader has taken everything, the end included.
    void waitUntilReadToEnd() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return readToEnd_; });
    }

  private:
    void endWith(std::exception_ptr error) {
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

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<T> items_;
    bool ended_ = false;
    bool readToEnd_ = false;
    std::exception_ptr error_;
};

}  // namespace transcriber
