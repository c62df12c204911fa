#include "summary/llama/PromptEvaluation.h"

#include <algorithm>

#include "summary/llama/EvaluationThreads.h"
#include "summary/llama/LlamaEngineError.h"

namespace transcriber {

namespace {

// Evaluates tokens[begin, end) in the batches the prompt cache's resume points make, so that the
// same token always lands in the same batch, whether the prompt is evaluated at once or resumed.
void evaluateBatches(llama_context* context, const std::vector<llama_token>& tokens,
                     std::size_t begin, std::size_t end, std::size_t sharedTokens) {
    while (begin < end) {
        const auto next = std::min(end, PromptCache::nextResumePoint(begin, sharedTokens));
        // llama_batch_get_one() takes a mutable pointer but only reads the tokens.
        auto* first = const_cast<llama_token*>(tokens.data() + begin);
        if (decodeOnFreeCores(context, llama_batch_get_one(
                                           first, static_cast<std::int32_t>(next - begin))) != 0) {
            throw LlamaEngineError::engineFailure();
        }
        begin = next;
    }
}

// Goes on from `evaluated` to the end of the opening when it lies before it, and keeps the
// opening's state, for the other requests of the call and for later calls; returns where
// evaluation stands.
std::size_t evaluateOpening(llama_context* context, const PromptTokens& prompt,
                            std::size_t evaluated, PromptCache& cache) {
    if (evaluated >= prompt.sharedTokens) {
        return evaluated;
    }
    evaluateBatches(context, prompt.tokens, evaluated, prompt.sharedTokens, prompt.sharedTokens);
    cache.keepOpening(context, prompt.tokens, prompt.sharedTokens);
    return prompt.sharedTokens;
}

}  // namespace

std::size_t evaluatePrompt(llama_context* context, const PromptTokens& prompt, PromptCache& cache,
                           bool keepWhole) {
    const auto& tokens = prompt.tokens;
    const auto shared = prompt.sharedTokens;
    // The last token is always evaluated: its logits choose the answer's first token.
    const auto restored = cache.restore(context, tokens, shared, tokens.size() - 1);
    evaluateBatches(context, tokens, evaluateOpening(context, prompt, restored, cache),
                    tokens.size(), shared);
    if (keepWhole) {
        cache.keep(context, tokens, tokens.size());
    }
    return restored;
}

void prefillPrompt(llama_context* context, const PromptTokens& prompt, std::size_t end,
                   PromptCache& cache) {
    const auto restored = cache.restore(context, prompt.tokens, prompt.sharedTokens, end);
    if (restored >= end) {
        return;
    }
    const auto from =
        end >= prompt.sharedTokens ? evaluateOpening(context, prompt, restored, cache) : restored;
    evaluateBatches(context, prompt.tokens, from, end, prompt.sharedTokens);
    cache.keep(context, prompt.tokens, end);
}

void abortWhen(llama_context* context, const std::atomic<bool>& cancelled) {
    llama_set_abort_callback(
        context, [](void* flag) { return static_cast<const std::atomic<bool>*>(flag)->load(); },
        const_cast<std::atomic<bool>*>(&cancelled));
}

}  // namespace transcriber
