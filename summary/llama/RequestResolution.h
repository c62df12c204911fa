#pragma once

#include <string>

#include "summary/llama/LlamaGeneration.h"
#include "summary/llama/LlamaSettings.h"
#include "summary/platform/SummaryRequest.h"

namespace transcriber {

// What the engine runs for a summary request: instructions and schema description as the system
// text, the prompt as the user text, the schema's grammar within the settings' bounds, and the
// settings' sampling. Requests made ahead and real ones are resolved here alike, so that equal
// requests compare equal. Throws LlamaEngineError::answerCutOff when the settings leave no room
// for an answer, and LlamaEngineError::engineFailure when the schema has no grammar.
GenerationRequest resolveRequest(const LlamaSettings& settings, const SummaryRequest& request);

// The engine threads every request runs on: the settings' count, or one per physical core.
int requestThreads(const LlamaSettings& settings);

}  // namespace transcriber
