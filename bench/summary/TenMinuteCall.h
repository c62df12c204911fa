#pragma once

#include <vector>

#include "transcript/TranscriptSegment.h"

namespace transcriber {

// A made-up ten-minute German service call (about 10,700 characters, both sides, a phrase every 4.6
// seconds): long enough that the summarizer cuts it into two chunks and merges them.
std::vector<TranscriptSegment> tenMinuteCall();

}  // namespace transcriber
