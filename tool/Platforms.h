#pragma once

#include <memory>

#include "speech/platform/SpeechRecognisers.h"
#include "summary/platform/SummaryEngine.h"

namespace transcriber {

// The two engines a run of the tool talks to, speech and summary. Made once in main and passed
// down, never global.
struct Platforms {
    std::shared_ptr<SpeechRecognisers> speech;
    std::shared_ptr<SummaryEngine> summary;
};

// Implemented once per executable: the real engines in transcriber-tool, the scenario-driven
// simulation in transcriber-tool-simulated. Throws a DescribedError when they cannot be set up.
Platforms makePlatforms();

}  // namespace transcriber
