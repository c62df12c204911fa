#include "summary/llama/LlamaGeneration.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "common.h"
#include "sampling.h"
#include "summary/llama/LlamaContext.h"
#include "summary/llama/LlamaEngineError.h"
#include "summary/llama/PromptEvaluation.h"

namespace transcriber {

namespace {

using Clock = std::chrono::steady_clock;

struct SamplerDeleter {
    void operator()(common_sampler* sampler) const { common_sampler_free(sampler); }
};
using SamplerPointer = std::unique_ptr<common_sampler, SamplerDeleter>;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

SamplerPointer makeSampler(const LlamaModel& model, const GenerationRequest& request) {
    common_params_sampling params;
    params.seed = request.seed;
    params.temp = static_cast<float>(request.temperature);
    params.top_k = request.topK;
    params.top_p = static_cast<float>(request.topP);
    params.min_p = 0.0F;
    params.no_perf = true;
    params.grammar = common_grammar(COMMON_GRAMMAR_TYPE_USER, request.grammar);
    try {
        SamplerPointer sampler(common_sampler_init(model.model(), params));
        if (!sampler) {
            throw LlamaEngineError::engineFailure();
        }
        return sampler;
    } catch (const std::exception&) {
        throw LlamaEngineError::engineFailure();
    }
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
                       const GenerationRequest& request, const GenerationControl& control) {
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
    if (control.cancelled != nullptr) {
        abortWhen(context.get(), *control.cancelled);
    }
    const auto sampler = makeSampler(model, request);

    GeneratedText result;
    result.statistics.promptTokens = prompt.tokens.size();
    const auto promptStart = Clock::now();
    result.statistics.reusedTokens =
        evaluatePrompt(context.get(), prompt, cache, control.keepPrompt);
    result.statistics.promptSeconds = secondsSince(promptStart);

    const auto generationStart = Clock::now();
    int position = promptSize;
    std::vector<llama_token> last(1);
    for (;;) {
        const llama_token token = common_sampler_sample(sampler.get(), context.get(), -1);
        common_sampler_accept(sampler.get(), token, true);
        if (llama_vocab_is_eog(model.vocab(), token)) {
            break;
        }
        if (static_cast<int>(result.statistics.generatedTokens) == request.maximumResponseTokens ||
            position >= contextTokens) {
            throw LlamaEngineError::answerCutOff();
        }
        result.text += model.piece(token);
        ++result.statistics.generatedTokens;
        last[0] = token;
        evaluate(context.get(), last, 0, 1);
        ++position;
    }
    result.statistics.generationSeconds = secondsSince(generationStart);
    return result;
}

}  // namespace transcriber
