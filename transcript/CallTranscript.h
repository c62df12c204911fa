#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "transcript/TranscriptSegment.h"

namespace transcriber {

// Both sides' level series as they stand (one entry per tenth of a second).
struct CallLevels {
    std::span<const float> local;
    std::span<const float> remote;
};

// The final phrases of both sides of one call in call order, and the transcript the end of the
// call makes of them: without phrases that hold no word and without local echoes of played
// speech. The end of the call and the settled transcript during the call both judge here, so
// what working ahead prepares is exactly a beginning of what the summary will be asked.
//
// A value: whoever owns one guards it.
class CallTranscript {
  public:
    // By start; at equal starts the local side first; each side's phrases in the order they came.
    static bool inCallOrder(const TranscriptSegment& a, const TranscriptSegment& b);

    // Puts a final phrase in its place in call order and returns its index.
    std::size_t add(const TranscriptSegment& final);

    const std::vector<TranscriptSegment>& finals() const { return finals_; }

    // The finals [first, last) that the echo filter keeps, judged against the speech played
    // during the call (every remote final, and the recording notice over its first
    // `noticeSeconds`) and both sides' levels.
    std::vector<TranscriptSegment> kept(std::size_t first, std::size_t last, CallLevels levels,
                                        double noticeSeconds) const;

    // All finals the echo filter keeps.
    std::vector<TranscriptSegment> kept(CallLevels levels, double noticeSeconds) const {
        return kept(0, finals_.size(), levels, noticeSeconds);
    }

  private:
    std::vector<TranscriptSegment> finals_;
};

}  // namespace transcriber
