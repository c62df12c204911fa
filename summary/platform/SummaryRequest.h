#pragma once

#include <string>

#include "summary/platform/GenerationSchema.h"

namespace transcriber {

// One request of a summary: the instructions, the prompt and the schema the answer is held to.
// The schema is also described to the model in words, beside the instructions. A request
// expected during the call may know only the beginning of its prompt.
struct SummaryRequest {
    std::string instructions;
    // The whole prompt when `complete`; otherwise its beginning, which may still grow.
    std::string prompt;
    GenerationSchema schema;
    bool complete = true;

    friend bool operator==(const SummaryRequest&, const SummaryRequest&) = default;
};

}  // namespace transcriber
