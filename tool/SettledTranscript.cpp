#include "tool/SettledTranscript.h"

#include <algorithm>
#include <utility>

#include "transcript/EchoContext.h"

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
    if (side.pendingStart != segment.start) {
        side.longestDelay = std::max(side.longestDelay.value_or(0.0), side.heard - segment.start);
    }
    if (!final) {
        side.pendingStart = segment.start;
        return;
    }
    side.pendingStart.reset();
    // The end of the call drops a phrase without words whatever else it finds.
    if (!TranscriptSegment::hasWords(segment.text)) {
        return;
    }
    finals_.insert(std::upper_bound(finals_.begin(), finals_.end(), segment, before), segment);
    if (segment.start < horizon_) {
        // Later than its side's lateness: it may belong among the judged phrases or change the
        // judgement of one near it, so the judgement starts over.
        judged_ = 0;
        kept_.clear();
        startedOver_ = true;
    }
}

void SettledTranscript::heard(TranscriptSpeaker speaker, double seconds, Levels levels) {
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

void SettledTranscript::settle(Levels levels) {
    horizon_ = std::max(horizon_, std::min(sides_[0].horizon(), sides_[1].horizon()));
    // A local phrase waits until the other side can add nothing near it.
    const auto open = [this](const TranscriptSegment& s) {
        return s.start >= horizon_ || (s.speaker == TranscriptSpeaker::local &&
                                       s.end + EchoContext::nearMargin >= horizon_);
    };
    const auto first = finals_.begin() + static_cast<std::ptrdiff_t>(judged_);
    const auto last = std::find_if(first, finals_.end(), open);
    if (last == first) {
        return;
    }
    const std::vector<TranscriptSegment> judging(first, last);
    // Played speech that can lie near them: the remote finals before the horizon.
    std::vector<TranscriptSegment> near;
    const double from = judging.front().start - EchoContext::nearMargin;
    for (auto it = finals_.begin(); it != finals_.end() && it->start < horizon_; ++it) {
        if (it->speaker == TranscriptSpeaker::remote && it->end >= from) {
            near.push_back(*it);
        }
    }
    const EchoContext context{TranscriptSegment::played(near, guessedNoticeSeconds),
                              {levels.local.begin(), levels.local.end()},
                              {levels.remote.begin(), levels.remote.end()},
                              guessedNoticeSeconds};
    const auto kept = TranscriptSegment::removingEchoes(judging, context);
    kept_.insert(kept_.end(), kept.begin(), kept.end());
    judged_ = static_cast<std::size_t>(last - finals_.begin());
    if (!kept.empty() || startedOver_) {
        startedOver_ = false;
        listener_(kept_);
    }
}

}  // namespace transcriber
