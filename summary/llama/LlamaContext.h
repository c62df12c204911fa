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
// cache's size on `threads` threads. Throws LlamaEngineError::engineFailure.
ContextPointer makeContext(const LlamaModel& model, int contextTokens, int threads);

}  // namespace transcriber
