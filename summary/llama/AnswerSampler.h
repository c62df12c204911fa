#pragma once

#include <memory>

#include "sampling.h"
#include "summary/llama/GenerationRequest.h"
#include "summary/llama/LlamaModel.h"

namespace transcriber {

struct AnswerSamplerDeleter {
    void operator()(common_sampler* sampler) const;
};
using AnswerSamplerPointer = std::unique_ptr<common_sampler, AnswerSamplerDeleter>;

// llama.cpp's sampler for the request's answer: its sampling settings, seed and grammar (checked
// on the sampled token first, on the whole vocabulary only when that token does not fit). One
// request's generation owns it. Throws LlamaEngineError::engineFailure when the grammar does not
// parse.
AnswerSamplerPointer makeAnswerSampler(const LlamaModel& model, const GenerationRequest& request);

}  // namespace transcriber
