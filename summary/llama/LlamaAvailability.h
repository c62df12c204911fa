#pragma once

#include <optional>

#include "summary/llama/LlamaCallState.h"
#include "summary/platform/SummaryEngine.h"

namespace transcriber {

// Why llama.cpp cannot summarize here: deviceNotEligible when this CPU cannot run the engine or
// the machine's memory cannot hold the model with its context; modelNotReady when no complete,
// readable model file is there; localeNotSupported when the file's header names no German. Reads
// only the file's header; loads nothing. Any thread.
std::optional<SummaryUnavailable> llamaUnavailability(const LlamaCallState& call);

}  // namespace transcriber
