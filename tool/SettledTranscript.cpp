#include "tool/SettledTranscript.h"

#include <algorithm>
#include <utility>

#include "transcript/EchoContext.h"

namespace transcriber {

namespace {

std::size_t index(TranscriptSpeaker speaker) { return speaker == TranscriptSpeaker::local ? 0 : 1; }

}  // namespace

SettledTranscript::SettledTranscript(Listener listener) : listener_(std::move(listener)) {}

void SettledTranscript::result(const TranscriptSegment& segment, bool final) {
    const std::lock_guard lock(mutex_);
    auto& side = sides_[index(segment.speaker)];
    if (side.pendingStart != segment.start) {
        side.longestDelay = std::max(side.longestDelay.value_or(0.0), side.heard - segment.start);
    }
    if (!final) {
        side.pendingStart = segment.start;
        return;
    }
    side.pendingStart.reset();
    transcript_.add(segment);
    if (segment.start < horizon_) {
        // Later than its side's lateness: it may belong among the judged phrases or change the
        // judgement of one near it, so the judgement starts over.
        judged_ = 0;
        kept_.clear();
        startedOver_ = true;
    }
}

void SettledTranscript::heard(TranscriptSpeaker speaker, double seconds, CallLevels levels) {
    const std::lock_guard lock(mutex_);
    sides_[index(speaker)].heard = seconds;
    settle(levels);
}

double SettledTranscript::Side::horizon() const {
    if (pendingStart) {
        return *pendingStart;
    }
    return heard - std::min(lateness, longestDelay.value_or(lateness) + latenessMargin);
}

void SettledTranscript::settle(CallLevels levels) {
    horizon_ = std::max(horizon_, std::min(sides_[0].horizon(), sides_[1].horizon()));
    // A local phrase waits until the other side can add nothing near it.
    const auto open = [this](const TranscriptSegment& s) {
        return s.start >= horizon_ || (s.speaker == TranscriptSpeaker::local &&
                                       s.end + EchoContext::nearMargin >= horizon_);
    };
    const auto& finals = transcript_.finals();
    const auto first = finals.begin() + static_cast<std::ptrdiff_t>(judged_);
    const auto last =
        static_cast<std::size_t>(std::find_if(first, finals.end(), open) - finals.begin());
    if (last == judged_) {
        return;
    }
    const auto kept = transcript_.kept(judged_, last, levels, guessedNoticeSeconds);
    kept_.insert(kept_.end(), kept.begin(), kept.end());
    judged_ = last;
    if (!kept.empty() || startedOver_) {
        startedOver_ = false;
        listener_(kept_);
    }
}

}  // namespace transcriber
