#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "transcript/TranscriptSegment.h"

namespace transcriber {

// The part of the call's transcript that can no longer change while the call runs: the finals of
// both sides that have words, in the order the end of the call will put them (by start, the local
// side first at equal starts), up to where either side may still add a phrase. (The end of the
// call also drops echoes of played speech, which need both sides' levels; those it finds make the
// prepared prompts differ from that phrase on.) A side may still add one from the
// start of its outstanding provisional phrase on, or, without one, from `lateness` seconds before
// the end of the audio it has been given.
//
// result() is called on the two sides' results workers, heard() on the reader thread; the listener
// runs under the lock, so its calls never overlap, and each gets a longer transcript than the one
// before.
class SettledTranscript {
  public:
    using Listener = std::function<void(const std::vector<TranscriptSegment>& settled)>;

    // Longest a phrase of one side may stay unreported after its start.
    static constexpr double lateness = 15.0;

    explicit SettledTranscript(Listener listener);

    void result(const TranscriptSegment& segment, bool final);
    // The side has been given audio up to `seconds`.
    void heard(TranscriptSpeaker side, double seconds);

  private:
    struct Side {
        double heard = 0;
        std::optional<double> pendingStart;
    };

    void update();

    std::mutex mutex_;
    Listener listener_;
    std::array<Side, 2> sides_;
    std::vector<TranscriptSegment> finals_;  // in settled order
    double horizon_ = 0;
    std::size_t settled_ = 0;
};

}  // namespace transcriber
