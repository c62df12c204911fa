#pragma once

#include <atomic>
#include <cstddef>

#include "llama.h"
#include "summary/llama/LlamaModel.h"
#include "summary/llama/PromptCache.h"

namespace transcriber {

// Evaluates a whole prompt into the fresh context `context`, from the longest beginning the
// cache holds, so that the context is ready to sample the answer's first token. Keeps the
// opening's state when it had to evaluate it, and with `keepWhole` the state of the whole prompt.
// Returns the tokens restored. Throws LlamaEngineError::engineFailure when evaluation fails or is
// aborted. Runs on the thread of the request; the cache may be used by others at the same time.
std::size_t evaluatePrompt(llama_context* context, const PromptTokens& prompt, PromptCache& cache,
                           bool keepWhole);

// Evaluates the first `end` tokens of a prompt (a resume point) into the fresh context and keeps
// their state, unless the cache already holds them. Throws like evaluatePrompt().
void prefillPrompt(llama_context* context, const PromptTokens& prompt, std::size_t end,
                   PromptCache& cache);

// Makes every later evaluation in `context` fail at once once `cancelled` is set; the flag must
// outlive the context.
void abortWhen(llama_context* context, const std::atomic<bool>& cancelled);

}  // namespace transcriber
