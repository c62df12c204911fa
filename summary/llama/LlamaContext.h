#pragma once

#include <memory>

#include "llama.h"
#include "summary/llama/LlamaModel.h"

namespace transcriber {

struct ContextDeleter {
    void operator()(llama_context* context) const { llama_free(context); }
};
using ContextPointer = std::unique_ptr<llama_context, ContextDeleter>;

// A fresh context of `contextTokens` tokens for one sequence, evaluating in batches of the prompt
// cache's size on `threads` threads: those of `pool` where one is given (it must outlive the
// context and have that many threads), otherwise threads started for each evaluation. Throws
// LlamaEngineError::engineFailure.
ContextPointer makeContext(const LlamaModel& model, int contextTokens, int threads,
                           ggml_threadpool_t pool = nullptr);

}  // namespace transcriber
