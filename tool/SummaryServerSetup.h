#pragma once

#include <functional>
#include <optional>

#include "models/SummaryServerChoice.h"
#include "summary/server/SummaryServerSettings.h"

namespace transcriber {

// Reads one environment variable; nullptr when it is not set.
using EnvironmentLookup = std::function<const char*(const char*)>;

// The summary server the operator configured, or nothing for summaries on this machine. The
// environment comes first: TRANSCRIBER_SUMMARY_SERVER (the address), with
// TRANSCRIBER_SUMMARY_SERVER_API ("openai" for an OpenAI-compatible server) and
// TRANSCRIBER_SUMMARY_SERVER_MODEL; else the stored choice of `transcriber-models
// summary-server`. The API key comes from TRANSCRIBER_SUMMARY_SERVER_KEY, else from the choice's
// key file; never from the command line. Throws a DescribedError (German) for an address in the
// environment that the stored choice would refuse.
std::optional<SummaryServerSettings> configuredSummaryServer(const SummaryServerChoice& choice,
                                                             const EnvironmentLookup& environment);

}  // namespace transcriber
