/*
 * Keeps one background thread that takes the latest expected list, gets the tokens of the first
 * request not yet sent, has them warmed and then pauses. expect() and stop() only change state
 * under mutex_ and wake the thread. The warming calls run with the mutex released, so neither
 * caller waits for them.
 */
#include "summary/server/ServerWorkAhead.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "summary/platform/IdlePriority.h"

namespace transcriber {

ServerWorkAhead::ServerWorkAhead(PromptWarming warming, bool idlePriority,
                                 std::chrono::milliseconds pause)
    : warming_(std::move(warming)),
      pause_(pause),
      thread_([this, idlePriority] { run(idlePriority); }) {}

ServerWorkAhead::~ServerWorkAhead() {
    stop();
    thread_.join();
}

void ServerWorkAhead::expect(std::vector<SummaryRequest> expected) {
    const std::lock_guard lock(mutex_);
    expected_ = std::move(expected);
    fresh_ = true;
    changed_.notify_all();
}

void ServerWorkAhead::stop() {
    const std::lock_guard lock(mutex_);
    stopped_ = true;
    // Atomic because warm reads it without the mutex.
    abandon_ = true;
    changed_.notify_all();
}

std::size_t ServerWorkAhead::promptsSent() const {
    const std::lock_guard lock(mutex_);
    return promptsSent_;
}

void ServerWorkAhead::run(bool idlePriority) {
    if (idlePriority) {
        runAtIdlePriority();
    }
    // The requests whose beginnings went to the server; none goes twice.
    std::vector<SummaryRequest> sent;
    std::unique_lock lock(mutex_);
    while (true) {
        changed_.wait(lock, [this] { return stopped_ || fresh_; });
        if (stopped_) {
            return;
        }
        fresh_ = false;
        // A copy, since expect() may replace expected_ while the loop runs unlocked.
        const auto expected = expected_;
        lock.unlock();
        bool sentOne = false;
        for (const auto& request : expected) {
            if (std::find(sent.begin(), sent.end(), request) != sent.end()) {
                continue;
            }
            try {
                const auto tokens = warming_.tokensOf(request);
                {
                    // stop() may have come during tokensOf; after it nothing more is counted or
                    // sent.
                    const std::lock_guard check(mutex_);
                    if (stopped_) {
                        return;
                    }
                    ++promptsSent_;
                }
                // Set before warm, so a failed warm also costs a pause.
                sentOne = true;
                warming_.warm(tokens, abandon_);
                // Reached only when warm returned; a failed request is tried again.
                sent.push_back(request);
            } catch (const std::exception&) {
                // The server is down or busy: the real request will tell.
            }
            if (sentOne) {
                break;  // one prompt per pause
            }
        }
        lock.lock();
        if (!sentOne) {
            continue;
        }
        // A new list does not shorten the pause; only stop() does.
        changed_.wait_for(lock, pause_, [this] { return stopped_; });
        // The rest of this list, or a newer one, comes next.
        fresh_ = true;
    }
}

}  // namespace transcriber
