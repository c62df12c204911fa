#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "transcript/CallTranscript.h"

namespace transcriber {

// The part of the call's transcript that can no longer change while the call runs, as the end of
// the call will give it to the summary: the finals of both sides in the order the end of the call
// puts them (by start, the local side first at equal starts), without the phrases its echo filter
// drops, up to where either side may still add a phrase. A side may still add one from the start
// of its outstanding provisional phrase on, or, without one, from its lateness before the end of
// the audio it has been given: the longest a phrase of that side has stayed unreported so far
// (the audio it had been given at a phrase's first report, less the phrase's start), plus
// `latenessMargin`, at most `lateness`. A phrase that comes later still is put in its place, and
// what follows it is judged again. A local phrase is judged once no phrase of the other side that
// could lie near it can still come, with both sides' levels as they stand; the host names the
// length of its recording notice only at the end of the call, so until then the notice is taken
// to last `guessedNoticeSeconds`. A wrong guess costs only preparation: a prompt prepared with it
// matches up to that phrase.
//
// result() is called on the two sides' results workers, heard() on the reader thread, which also
// writes the levels it passes; the listener runs there, under the lock, and each call gets a
// longer transcript than the one before (unless a phrase came later than its side's lateness).
class SettledTranscript {
  public:
    using Listener = std::function<void(const std::vector<TranscriptSegment>& settled)>;

    // Longest a phrase of one side may stay unreported after its start (an utterance is closed
    // after 15 seconds at the latest), and all a side is allowed before its first report.
    static constexpr double lateness = 15.0;
    // Allowance beyond the longest delay seen so far (a decode that waits behind another).
    static constexpr double latenessMargin = 2.0;
    // A host that plays a recording notice plays it at the start of the call; its text takes
    // about 12 seconds to say.
    static constexpr double guessedNoticeSeconds = 30.0;

    explicit SettledTranscript(Listener listener);

    void result(const TranscriptSegment& segment, bool final);
    // The side has been given audio up to `seconds`; `levels` are both sides' series by now.
    void heard(TranscriptSpeaker side, double seconds, CallLevels levels);

  private:
    struct Side {
        double heard = 0;
        std::optional<double> pendingStart;
        std::optional<double> longestDelay;  // of a first report after the phrase's start

        double horizon() const;
    };

    // Judges the finals that can no longer change and hands on the longer transcript.
    void settle(CallLevels levels);

    std::mutex mutex_;
    Listener listener_;
    std::array<Side, 2> sides_;
    CallTranscript transcript_;
    double horizon_ = 0;
    std::size_t judged_ = 0;               // finals judged by the echo filter so far
    std::vector<TranscriptSegment> kept_;  // those of them it keeps
    bool startedOver_ = false;             // kept_ was cleared since the listener last ran
};

}  // namespace transcriber
