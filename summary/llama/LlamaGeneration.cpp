#include "summary/llama/LlamaGeneration.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "common.h"
#include "sampling.h"
#include "summary/llama/AnswerDrafter.h"
#include "summary/llama/AnswerSampler.h"
#include "summary/llama/DraftVerifier.h"
#include "summary/llama/LlamaEngineError.h"

namespace transcriber {

namespace {

using Clock = std::chrono::steady_clock;

struct ContextDeleter {
    void operator()(llama_context* context) const { llama_free(context); }
};
using ContextPointer = std::unique_ptr<llama_context, ContextDeleter>;

constexpr int largestBatch = 2048;
constexpr int physicalBatch = 512;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

ContextPointer makeContext(const LlamaModel& model, int contextTokens, int threads) {
    auto params = llama_context_default_params();
    params.n_ctx = static_cast<std::uint32_t>(contextTokens);
    params.n_batch = static_cast<std::uint32_t>(std::min(contextTokens, largestBatch));
    params.n_ubatch = static_cast<std::uint32_t>(std::min(contextTokens, physicalBatch));
    params.n_seq_max = 1;
    params.n_threads = threads;
    params.n_threads_batch = threads;
    params.no_perf = true;
    ContextPointer context(llama_init_from_model(model.model(), params));
    if (!context) {
        throw LlamaEngineError::engineFailure();
    }
    return context;
}

// Evaluates tokens[begin, end) in batches.
void evaluate(llama_context* context, std::vector<llama_token>& tokens, std::size_t begin,
              std::size_t end) {
    const auto batchSize = static_cast<std::size_t>(llama_n_batch(context));
    for (std::size_t start = begin; start < end; start += batchSize) {
        const auto count = std::min(batchSize, end - start);
        if (llama_decode(context, llama_batch_get_one(tokens.data() + start,
                                                      static_cast<std::int32_t>(count))) != 0) {
            throw LlamaEngineError::engineFailure();
        }
    }
}

}  // namespace

GeneratedText generate(const LlamaModel& model, PromptCache& cache,
                       const GenerationRequest& request) {
    auto prompt = model.promptTokens(request.systemText, request.userText);
    const int trained = model.trainedContext();
    const int limit = trained > 0 ? std::min(request.contextLimit, trained) : request.contextLimit;
    const auto promptSize = static_cast<int>(prompt.tokens.size());
    if (promptSize + 1 > limit) {
        throw LlamaEngineError::promptTooLong();
    }
    // Room for the cap and the end-of-generation token that must follow it.
    const int contextTokens = std::min(limit, promptSize + request.maximumResponseTokens + 1);
    const auto context = makeContext(model, contextTokens, request.threads);
    const auto sampler = makeAnswerSampler(model, request);

    GeneratedText result;
    result.statistics.promptTokens = prompt.tokens.size();
    const auto promptStart = Clock::now();
    std::size_t evaluated = 0;
    if (prompt.sharedTokens > 0) {
        const std::vector<llama_token> opening(
            prompt.tokens.begin(),
            prompt.tokens.begin() + static_cast<std::ptrdiff_t>(prompt.sharedTokens));
        evaluated = cache.restore(context.get(), opening);
        result.statistics.reusedTokens = evaluated;
        if (evaluated == 0) {
            evaluate(context.get(), prompt.tokens, 0, prompt.sharedTokens);
            cache.keep(context.get(), opening);
            evaluated = prompt.sharedTokens;
        }
    }
    evaluate(context.get(), prompt.tokens, evaluated, prompt.tokens.size());
    result.statistics.promptSeconds = secondsSince(promptStart);

    const auto generationStart = Clock::now();
    auto drafts = request.drafts;
    if (llama_model_is_recurrent(model.model()) || llama_model_is_hybrid(model.model())) {
        drafts.longestDraft = 0;  // their state cannot forget a rejected draft
    }
    AnswerDrafter drafter(model.vocab(), request.grammar, prompt.tokens, drafts);
    DraftVerifier verifier(context.get(), sampler.get(), drafts.longestDraft);
    auto& statistics = result.statistics;
    int position = promptSize;  // where the next answer token goes
    std::vector<llama_token> tokens{common_sampler_sample(sampler.get(), context.get(), -1)};
    common_sampler_accept(sampler.get(), tokens.front(), true);
    for (;;) {
        for (const llama_token token : tokens) {
            if (llama_vocab_is_eog(model.vocab(), token)) {
                statistics.generationSeconds = secondsSince(generationStart);
                return result;
            }
            if (static_cast<int>(statistics.generatedTokens) == request.maximumResponseTokens ||
                position >= contextTokens) {
                throw LlamaEngineError::answerCutOff();
            }
            result.text += model.piece(token);
            ++statistics.generatedTokens;
            ++position;
            drafter.accept(token);
        }
        const auto room = std::min(
            {request.drafts.longestDraft, contextTokens - position,
             request.maximumResponseTokens - static_cast<int>(statistics.generatedTokens)});
        const auto draft = drafter.draft(static_cast<std::size_t>(std::max(room, 0)));
        tokens = verifier.next(tokens.back(), position - 1, draft);
        statistics.draftedTokens += draft.size();
        statistics.acceptedTokens += tokens.size() - 1;
        ++statistics.answerBatches;
    }
}

}  // namespace transcriber
