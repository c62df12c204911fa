#include "summary/llama/RequestResolution.h"

#include "common.h"
#include "summary/llama/LlamaEngineError.h"
#include "summary/llama/SchemaDescription.h"
#include "summary/llama/SchemaGrammar.h"

namespace transcriber {

namespace {

// The platform defaults, overridden by whatever the options set.
void applyOptions(const GenerationOptions& options, const LlamaSettings& settings,
                  GenerationRequest& request) {
    request.maximumResponseTokens =
        options.maximumResponseTokens.value_or(settings.maximumResponseTokens);
    request.temperature = options.temperature.value_or(settings.temperature);
    request.topK = settings.topK;
    request.topP = settings.topP;
    request.seed = static_cast<std::uint32_t>(settings.seed);
    if (!options.sampling) {
        return;
    }
    const auto& sampling = *options.sampling;
    if (sampling.seed) {
        request.seed = static_cast<std::uint32_t>(*sampling.seed);
    }
    switch (sampling.kind) {
        case SamplingMode::Kind::greedy:
            request.temperature = 0.0;
            break;
        case SamplingMode::Kind::randomTop:
            request.topK = sampling.top;
            request.topP = 1.0;
            break;
        case SamplingMode::Kind::randomProbabilityThreshold:
            request.topK = 0;
            request.topP = sampling.probabilityThreshold;
            break;
    }
}

}  // namespace

GenerationRequest resolveRequest(const LlamaSettings& settings, const std::string& instructions,
                                 const std::string& prompt, const GenerationSchema& schema,
                                 bool includeSchemaInPrompt, const GenerationOptions& options) {
    GenerationRequest request;
    // The schema goes with the instructions: both are the same for every request of a summary,
    // so together they form the opening that the prompt cache evaluates only once.
    request.systemText = instructions;
    if (includeSchemaInPrompt) {
        request.systemText +=
            (request.systemText.empty() ? "" : "\n\n") + schemaDescription(schema);
    }
    request.userText = prompt;
    request.grammar = schemaGrammar(schema, settings.longestText, settings.longestList);
    request.contextLimit = settings.contextTokens;
    request.threads = requestThreads(settings);
    request.drafts = settings.drafts;
    applyOptions(options, settings, request);
    if (request.maximumResponseTokens < 1) {
        throw LlamaEngineError::answerCutOff();
    }
    return request;
}

int requestThreads(const LlamaSettings& settings) {
    return settings.threads > 0 ? settings.threads : common_cpu_get_num_math();
}

}  // namespace transcriber
