#include "summary/llama/LlamaWorkAhead.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "summary/llama/LlamaAvailability.h"
#include "summary/llama/LlamaContext.h"
#include "summary/llama/LlamaThreadPool.h"
#include "summary/llama/PromptEvaluation.h"
#include "summary/llama/RequestResolution.h"
#include "summary/platform/IdlePriority.h"

namespace transcriber {

LlamaWorkAhead::LlamaWorkAhead(std::shared_ptr<LlamaCallState> call) : call_(std::move(call)) {}

LlamaWorkAhead::~LlamaWorkAhead() {
    {
        const std::lock_guard lock(mutex_);
        abandoned_ = true;
    }
    call_->endWorkingAhead();
    changed_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void LlamaWorkAhead::expect(const std::vector<SummaryRequest>& requests) {
    // Resolved once here, on the caller's thread, not on every pass of the work.
    std::vector<Expected> resolved;
    for (const auto& request : requests) {
        try {
            resolved.push_back({resolveRequest(call_->settings(), request), request.complete});
        } catch (const std::exception&) {
            // Its real request fails the same way; nothing to prepare.
        }
    }
    const std::lock_guard lock(mutex_);
    if (abandoned_ || call_->workingAheadEnded()) {
        return;
    }
    expected_ = std::move(resolved);
    ++version_;
    if (!thread_.joinable()) {
        thread_ = std::thread([this] { run(); });
    }
    changed_.notify_all();
}

void LlamaWorkAhead::waitUntilIdle() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock,
                  [this] { return finished_ || !thread_.joinable() || idleVersion_ == version_; });
}

bool LlamaWorkAhead::ended() const { return abandoned_ || call_->workingAheadEnded(); }

void LlamaWorkAhead::run() {
    if (call_->settings().workAheadAtIdlePriority) {
        runAtIdlePriority();
    }
    try {
        work();
    } catch (...) {
        // Working ahead only saves time: the requests do whatever it could not.
    }
    const std::lock_guard lock(mutex_);
    finished_ = true;
    changed_.notify_all();
}

void LlamaWorkAhead::work() {
    if (llamaUnavailability(*call_)) {
        return;
    }
    // The first request ends working ahead and loads a model of its own if this load has not
    // finished (LlamaCallState::model); this one gives up at its next progress report. No request
    // waits for a load that runs at the lowest priority on a machine that may be busy.
    const auto model = call_->model(&call_->workingAheadEnded());
    // Started from this thread, so at its priority; released when working ahead ends.
    const LlamaThreadPool pool(requestThreads(call_->settings()));
    std::uint64_t done = 0;
    for (;;) {
        std::vector<Expected> requests;
        std::uint64_t version = 0;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return ended() || version_ != done; });
            if (ended()) {
                return;
            }
            requests = expected_;
            version = version_;
        }
        bool more = true;
        while (more && !ended()) {
            more = workOn(*model, requests, pool.get());
            const std::lock_guard lock(mutex_);
            if (version_ != version) {
                break;
            }
            if (!more) {
                idleVersion_ = version;
                changed_.notify_all();
            }
        }
        done = version;
    }
}

bool LlamaWorkAhead::workOn(const LlamaModel& model, const std::vector<Expected>& requests,
                            ggml_threadpool_t pool) {
    auto& cache = call_->promptCache();
    for (const auto& [request, complete] : requests) {
        const auto prompt = model.promptTokens(request.systemText, request.userText);
        if (complete) {
            if (std::find(attempted_.begin(), attempted_.end(), request) != attempted_.end()) {
                continue;
            }
            attempted_.push_back(request);
            try {
                auto answer =
                    generate(model, cache, request, {&call_->workingAheadEnded(), true, pool});
                answer.statistics.answeredAhead = true;
                call_->keepAnswerAhead(request, answer);
            } catch (const std::exception&) {
                // Failed or cancelled: the request does it itself and meets the same outcome.
            }
            return true;
        }
        // The closing is not known yet, and the user text's last tokens may still change.
        const auto end = PromptCache::resumePoint(prompt.userEnd, prompt.sharedTokens);
        if (end == 0 || static_cast<int>(end) >= request.contextLimit ||
            cache.find(prompt.tokens, prompt.sharedTokens, end,
                       std::numeric_limits<std::size_t>::max())
                    .tokens >= end) {
            continue;
        }
        const auto context = makeContext(model, static_cast<int>(end), request.threads, pool);
        abortWhen(context.get(), call_->workingAheadEnded());
        prefillPrompt(context.get(), prompt, end, cache);
        return true;
    }
    return false;
}

}  // namespace transcriber
