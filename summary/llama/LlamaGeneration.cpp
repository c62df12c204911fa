#include "summary/llama/LlamaGeneration.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "base/Utf8Text.h"
#include "common.h"
#include "sampling.h"
#include "summary/llama/AnswerSampler.h"
#include "summary/llama/EvaluationThreads.h"
#include "summary/llama/LlamaContext.h"
#include "summary/llama/LlamaEngineError.h"
#include "summary/llama/PromptEvaluation.h"

namespace transcriber {

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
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
    const auto context = makeContext(model, contextTokens, request.threads, control.pool);
    if (control.cancelled != nullptr) {
        abortWhen(context.get(), *control.cancelled);
    }
    const auto sampler = makeAnswerSampler(model, request);

    GeneratedText result;
    result.statistics.promptTokens = prompt.tokens.size();
    const auto promptStart = Clock::now();
    result.statistics.reusedTokens =
        evaluatePrompt(context.get(), prompt, cache, control.keepPrompt);
    result.statistics.promptSeconds = secondsSince(promptStart);

    const auto generationStart = Clock::now();
    auto& statistics = result.statistics;
    // Each answer token is sampled from the logits of the one before it (the prompt's last token
    // for the first) and then evaluated at the next position.
    for (int position = promptSize;; ++position) {
        llama_token token = common_sampler_sample(sampler.get(), context.get(), -1);
        common_sampler_accept(sampler.get(), token, true);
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
        if (decodeOnFreeCores(context.get(), llama_batch_get_one(&token, 1)) != 0) {
            throw LlamaEngineError::engineFailure();
        }
    }
}

GeneratedContent answerContent(const GeneratedText& answer) {
    return GeneratedContent::parse(validUtf8(answer.text));
}

}  // namespace transcriber
