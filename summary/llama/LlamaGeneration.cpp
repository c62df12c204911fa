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
#include "summary/llama/LlamaContext.h"
#include "summary/llama/LlamaEngineError.h"
#include "summary/llama/PromptEvaluation.h"
#include "transcript/Utf8Text.h"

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
            {drafts.longestDraft, contextTokens - position,
             request.maximumResponseTokens - static_cast<int>(statistics.generatedTokens)});
        const auto draft = drafter.draft(static_cast<std::size_t>(std::max(room, 0)));
        tokens = verifier.next(tokens.back(), position - 1, draft);
        statistics.draftedTokens += draft.size();
        statistics.acceptedTokens += tokens.size() - 1;
        ++statistics.answerBatches;
    }
}

GeneratedContent answerContent(const GeneratedText& answer) {
    return GeneratedContent::parse(validUtf8(answer.text));
}

}  // namespace transcriber
