#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "summary/platform/SummaryRequest.h"

namespace transcriber {

// What working ahead asks of the engine: the tokens of an expected request's known beginning,
// and sending tokens for the server to cache (given up as soon as `abandon` is set). Both throw
// when the server fails.
struct PromptWarming {
    std::function<std::vector<std::int32_t>(const SummaryRequest&)> tokensOf;
    std::function<void(const std::vector<std::int32_t>&, const std::atomic<bool>& abandon)> warm;
};

// Working ahead against llama-server: while the call runs, the known beginning of every expected
// request goes to the server as a request for zero tokens with its prompt cache on, so that the
// summary's real requests find their longest prefix evaluated. llama-server has no request
// priority, so these requests are few instead: one at a time, only for a prompt that grew, and
// at most one per `pause`. Failures are ignored; the real request decides.
//
// Who calls what: the engine's expect() and stop() from SummaryPreparation's thread and the
// driver; the requests run on a thread of this object's own (at idle priority when asked), which
// stop() or the destructor ends at once, a request under way included.
class ServerWorkAhead {
  public:
    ServerWorkAhead(PromptWarming warming, bool idlePriority,
                    std::chrono::milliseconds pause = std::chrono::seconds(5));
    ~ServerWorkAhead();
    ServerWorkAhead(const ServerWorkAhead&) = delete;
    ServerWorkAhead& operator=(const ServerWorkAhead&) = delete;

    void expect(std::vector<SummaryRequest> expected);
    void stop();

    // How many prompts went to the server so far; for tests.
    std::size_t promptsSent() const;

  private:
    void run(bool idlePriority);

    const PromptWarming warming_;
    const std::chrono::milliseconds pause_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<SummaryRequest> expected_;  // guarded by mutex_
    bool fresh_ = false;                    // expected_ not yet looked at; guarded by mutex_
    bool stopped_ = false;                  // guarded by mutex_
    std::atomic<bool> abandon_ = false;     // set with stopped_: ends a request under way
    std::size_t promptsSent_ = 0;           // guarded by mutex_
    std::thread thread_;
};

}  // namespace transcriber
