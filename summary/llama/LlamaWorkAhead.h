#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "ggml.h"
#include "summary/llama/LlamaCallState.h"
#include "summary/platform/SummaryRequest.h"

namespace transcriber {

// Prepares the summary's requests while the call runs, on a thread of its own at the lowest CPU
// priority (its engine threads inherit it), so live recognition never waits for it. It loads the
// model once the first expected requests arrive and the model is available, then works through the
// latest list in order: a prompt whose beginning only is known is evaluated up to the last resume
// point of its known text and kept in the prompt cache; a complete prompt gets its whole answer
// made, with the request's own sampler and seed, kept as an answer made ahead. Nothing of it is
// ever approximate: a request uses only what matches it exactly.
//
// expect() is called on the summary preparation's thread; the end of the call ends the work through
// the engine (its next evaluation fails at once), and destruction ends it and waits for the
// thread.
class LlamaWorkAhead {
  public:
    explicit LlamaWorkAhead(std::shared_ptr<LlamaCallState> call);
    ~LlamaWorkAhead();
    LlamaWorkAhead(const LlamaWorkAhead&) = delete;
    LlamaWorkAhead& operator=(const LlamaWorkAhead&) = delete;

    // Replaces the expected requests; starts the thread on the first call. Returns at once.
    void expect(const std::vector<SummaryRequest>& requests);

    // Waits until working ahead has done all it can for the requests expected so far, or has
    // ended. For tests and benchmarks.
    void waitUntilIdle();

  private:
    // An expected request as the engine will run it.
    struct Expected {
        GenerationRequest request;
        bool complete;
    };

    void run();
    void work();
    // Does the first piece of work the list still needs; false when it needs none.
    // Evaluates on the threads of `pool` (all requests resolve to its thread count).
    bool workOn(const LlamaModel& model, const std::vector<Expected>& requests,
                ggml_threadpool_t pool);
    bool ended() const;

    const std::shared_ptr<LlamaCallState> call_;
    std::atomic<bool> abandoned_ = false;  // set by destruction, under mutex_
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Expected> expected_;
    std::uint64_t version_ = 0;
    std::uint64_t idleVersion_ = 0;  // the latest list with nothing left to do
    bool finished_ = false;          // the thread has returned
    std::thread thread_;
    // Worker thread only: complete requests already answered or failed, so none is tried twice.
    std::vector<GenerationRequest> attempted_;
};

}  // namespace transcriber
