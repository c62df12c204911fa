#include "summary/llama/AnswerSampler.h"

#include "summary/llama/LlamaEngineError.h"

namespace transcriber {

void AnswerSamplerDeleter::operator()(common_sampler* sampler) const {
    common_sampler_free(sampler);
}

AnswerSamplerPointer makeAnswerSampler(const LlamaModel& model, const GenerationRequest& request) {
    common_params_sampling params;
    params.seed = request.seed;
    params.temp = static_cast<float>(request.temperature);
    params.top_k = request.topK;
    params.top_p = static_cast<float>(request.topP);
    params.min_p = 0.0F;
    params.no_perf = true;
    params.grammar = common_grammar(COMMON_GRAMMAR_TYPE_USER, request.grammar);
    try {
        AnswerSamplerPointer sampler(common_sampler_init(model.model(), params));
        if (!sampler) {
            throw LlamaEngineError::engineFailure();
        }
        return sampler;
    } catch (const std::exception&) {
        throw LlamaEngineError::engineFailure();
    }
}

}  // namespace transcriber
