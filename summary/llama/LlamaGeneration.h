#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "summary/llama/GenerationRequest.h"
#include "summary/llama/LlamaModel.h"
#include "summary/llama/PromptCache.h"
#include "summary/platform/GeneratedContent.h"

namespace transcriber {

// What a request cost.
struct GenerationStatistics {
    std::size_t promptTokens = 0;  // all of them, reused ones included
    std::size_t reusedTokens = 0;  // restored from the prompt cache instead of evaluated
    bool answeredAhead = false;    // the whole answer was made while the call ran
    std::size_t generatedTokens = 0;
    double promptSeconds = 0;      // evaluating the prompt (restoring included)
    double generationSeconds = 0;  // sampling and evaluating the answer
};

struct GeneratedText {
    std::string text;  // raw bytes of the answer; may hold ill-formed UTF-8
    GenerationStatistics statistics;
};

// The answer as a session hands it on: its bytes made valid UTF-8 and parsed. Throws
// GenerationError when they are not a JSON object.
GeneratedContent answerContent(const GeneratedText& answer);

// How a request is run beyond what it asks: working ahead keeps the whole prompt's state, gives
// up as soon as `cancelled` is set and evaluates on the threads of its own pool (makeContext).
struct GenerationControl {
    const std::atomic<bool>* cancelled = nullptr;
    bool keepPrompt = false;
    ggml_threadpool_t pool = nullptr;
};

// Runs one request in a fresh context of its own, which is released afterwards. The answer ends
// at an end-of-generation token. Throws LlamaEngineError: promptTooLong when the prompt leaves
// no room for an answer, answerCutOff when the answer reaches the token cap or the end of the
// context unfinished, engineFailure for anything else (a cancelled run included).
GeneratedText generate(const LlamaModel& model, PromptCache& cache,
                       const GenerationRequest& request, const GenerationControl& control = {});

}  // namespace transcriber
