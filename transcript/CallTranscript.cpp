#include "transcript/CallTranscript.h"

#include <algorithm>

#include "transcript/EchoContext.h"

namespace transcriber {

bool CallTranscript::inCallOrder(const TranscriptSegment& a, const TranscriptSegment& b) {
    if (a.start != b.start) {
        return a.start < b.start;
    }
    return a.speaker == TranscriptSpeaker::local && b.speaker != TranscriptSpeaker::local;
}

std::size_t CallTranscript::add(const TranscriptSegment& final) {
    const auto place = std::upper_bound(finals_.begin(), finals_.end(), final, inCallOrder);
    return static_cast<std::size_t>(finals_.insert(place, final) - finals_.begin());
}

std::vector<TranscriptSegment> CallTranscript::kept(std::size_t first, std::size_t last,
                                                    CallLevels levels, double noticeSeconds) const {
    last = std::min(last, finals_.size());
    if (first >= last) {
        return {};
    }
    // Played speech counts only near a phrase, so remote finals that end well before the first
    // one judged cannot change the judgement and are left out of the index (a time that is not a
    // number keeps its phrase in).
    const double from = finals_[first].start - EchoContext::nearMargin;
    std::vector<TranscriptSegment> near;
    std::copy_if(finals_.begin(), finals_.end(), std::back_inserter(near),
                 [from](const TranscriptSegment& s) {
                     return s.speaker == TranscriptSpeaker::remote && !(s.end < from);
                 });
    const EchoContext context{TranscriptSegment::played(near, noticeSeconds),
                              {levels.local.begin(), levels.local.end()},
                              {levels.remote.begin(), levels.remote.end()},
                              noticeSeconds};
    const std::vector<TranscriptSegment> judged(
        finals_.begin() + static_cast<std::ptrdiff_t>(first),
        finals_.begin() + static_cast<std::ptrdiff_t>(last));
    return TranscriptSegment::removingEchoes(judged, context);
}

}  // namespace transcriber
