#include "summary/llama/RequestResolution.h"

#include "common.h"
#include "summary/llama/LlamaEngineError.h"
#include "summary/llama/SchemaDescription.h"
#include "summary/llama/SchemaGrammar.h"

namespace transcriber {

GenerationRequest resolveRequest(const LlamaSettings& settings, const SummaryRequest& summary) {
    GenerationRequest request;
    // The schema goes with the instructions: both are the same for every request of a summary,
    // so together they form the opening that the prompt cache evaluates only once.
    request.systemText = summary.instructions;
    request.systemText +=
        (request.systemText.empty() ? "" : "\n\n") + schemaDescription(summary.schema);
    request.userText = summary.prompt;
    request.grammar = schemaGrammar(summary.schema, settings.longestText, settings.longestList);
    request.contextLimit = settings.contextTokens;
    request.threads = requestThreads(settings);
    request.maximumResponseTokens = settings.maximumResponseTokens;
    request.temperature = settings.temperature;
    request.topK = settings.topK;
    request.topP = settings.topP;
    request.seed = static_cast<std::uint32_t>(settings.seed);
    if (request.maximumResponseTokens < 1) {
        throw LlamaEngineError::answerCutOff();
    }
    return request;
}

int requestThreads(const LlamaSettings& settings) {
    return settings.threads > 0 ? settings.threads : common_cpu_get_num_math();
}

}  // namespace transcriber
