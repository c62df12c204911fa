#pragma once

#include <string>

#include "summary/platform/GenerationOptions.h"
#include "summary/platform/GenerationSchema.h"

namespace transcriber {

// A request the summarizer is expected to send later, as far as it is known during the call: a
// platform may prepare for it, and must answer the real request exactly as it would have without
// preparing.
struct ExpectedRequest {
    std::string instructions;
    // The whole prompt when `complete`; otherwise its beginning, which may still grow.
    std::string prompt;
    GenerationSchema schema;
    bool includeSchemaInPrompt = true;
    GenerationOptions options;
    bool complete = false;

    friend bool operator==(const ExpectedRequest&, const ExpectedRequest&) = default;
};

}  // namespace transcriber
