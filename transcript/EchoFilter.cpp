#include <string>

#include "transcript/PlayedWordIndex.h"
#include "transcript/TranscriptNotice.h"
#include "transcript/TranscriptSegment.h"
#include "transcript/UnicodeText.h"

namespace transcriber {

std::vector<PlayedSpeech> TranscriptSegment::played(const std::vector<TranscriptSegment>& by,
                                                    double noticeSeconds) {
    std::vector<PlayedSpeech> result;
    for (const TranscriptSegment& segment : by) {
        if (segment.speaker == TranscriptSpeaker::remote) {
            result.push_back({segment.start, segment.end, segment.text});
        }
    }
    if (noticeSeconds > 0) {
        result.push_back({0.0, noticeSeconds, std::string(TranscriptNotice::text)});
    }
    return result;
}

namespace {

bool isEcho(const TranscriptSegment& segment, const std::vector<std::string>& words,
            const PlayedWordIndex& index, const EchoContext& context, double threshold) {
    const double from = segment.start - EchoContext::nearMargin;
    const double to = segment.end + EchoContext::nearMargin;
    if (!index.anyWordNear(from, to)) {
        return false;
    }

    std::size_t shared = 0;
    for (const std::string& word : words) {
        if (index.wordNear(word, from, to)) {
            ++shared;
        }
    }
    const double share = static_cast<double>(shared) / static_cast<double>(words.size());
    if (share < threshold) {
        return false;
    }

    const float localLevel = EchoContext::mean(context.localLevels, segment.start, segment.end);
    const float playedLevel = context.playedLevel(segment.start, segment.end);
    return playedLevel > 0.0f && 0.25f * playedLevel > localLevel;
}

}  // namespace

bool TranscriptSegment::hasWords(const std::string& text) {
    return !canonicalLowercaseWords(text).empty();
}

std::vector<TranscriptSegment> TranscriptSegment::removingEchoes(
    const std::vector<TranscriptSegment>& segments, const EchoContext& context, double threshold) {
    const PlayedWordIndex index(context.played);
    std::vector<TranscriptSegment> kept;
    kept.reserve(segments.size());
    for (const TranscriptSegment& segment : segments) {
        const std::vector<std::string> words = canonicalLowercaseWords(segment.text);
        if (words.empty()) {
            continue;
        }
        if (segment.speaker == TranscriptSpeaker::local &&
            isEcho(segment, words, index, context, threshold)) {
            continue;
        }
        kept.push_back(segment);
    }
    return kept;
}

}  // namespace transcriber
