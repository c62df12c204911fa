#pragma once

#include <filesystem>

#include "summary/llama/LlamaSettings.h"

namespace transcriber {

// Answer speed with and without drafting, in one run so that every variant meets the same load:
// (1) the same request generated plainly, with each kind of draft alone and with both, printing
// answer tokens/s, evaluations, drafted and accepted tokens and whether the answer equals the
// plain one; (2) a replay of a known answer that copies the call's own sentences (teacher-forced:
// the known token is kept whatever the model samples), plainly and with prompt-lookup drafts,
// which shows what verification costs and how much it saves when an answer does reuse the
// transcript, as a real model's does and a random model's does not; (3) what one evaluation costs
// with 1 to 9 tokens.
// The prompt is the first `phrases` phrases of the benchmark call.
void compareDrafts(const std::filesystem::path& modelFile, const LlamaSettings& settings,
                   int threads, int phrases);

}  // namespace transcriber
