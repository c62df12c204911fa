#include "tool/SettledTranscript.h"

#include <algorithm>
#include <utility>

namespace transcriber {

namespace {

std::size_t index(TranscriptSpeaker speaker) { return speaker == TranscriptSpeaker::local ? 0 : 1; }

// The order of the end of the call: by start, the local side first at equal starts, and each
// side's finals in the order they came.
bool before(const TranscriptSegment& a, const TranscriptSegment& b) {
    if (a.start != b.start) {
        return a.start < b.start;
    }
    return a.speaker == TranscriptSpeaker::local && b.speaker != TranscriptSpeaker::local;
}

}  // namespace

SettledTranscript::SettledTranscript(Listener listener) : listener_(std::move(listener)) {}

void SettledTranscript::result(const TranscriptSegment& segment, bool final) {
    const std::lock_guard lock(mutex_);
    auto& side = sides_[index(segment.speaker)];
    if (final) {
        side.pendingStart.reset();
        // The end of the call drops a phrase without words whatever else it finds; a prompt
        // prepared with it would not match.
        if (TranscriptSegment::hasWords(segment.text)) {
            finals_.insert(std::upper_bound(finals_.begin(), finals_.end(), segment, before),
                           segment);
        }
    } else {
        side.pendingStart = segment.start;
    }
    update();
}

void SettledTranscript::heard(TranscriptSpeaker speaker, double seconds) {
    const std::lock_guard lock(mutex_);
    sides_[index(speaker)].heard = seconds;
    update();
}

void SettledTranscript::update() {
    const auto sideHorizon = [](const Side& side) {
        return side.pendingStart.value_or(side.heard - lateness);
    };
    horizon_ = std::max(horizon_, std::min(sideHorizon(sides_[0]), sideHorizon(sides_[1])));
    // Finals before settled_ lie before the horizon, which never moves back (a final inserted
    // among them shifts one of them to settled_), so only the rest needs looking at; on the
    // reader thread's frame after frame, usually not even that.
    if (settled_ >= finals_.size() || finals_[settled_].start >= horizon_) {
        return;
    }
    const auto settled = static_cast<std::size_t>(
        std::find_if(finals_.begin() + static_cast<std::ptrdiff_t>(settled_), finals_.end(),
                     [this](const TranscriptSegment& s) { return s.start >= horizon_; }) -
        finals_.begin());
    settled_ = settled;
    listener_(std::vector<TranscriptSegment>(
        finals_.begin(), finals_.begin() + static_cast<std::ptrdiff_t>(settled)));
}

}  // namespace transcriber
