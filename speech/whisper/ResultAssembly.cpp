#include "speech/whisper/ResultAssembly.h"

#include <algorithm>

#include "base/Utf8Text.h"
#include "speech/whisper/PhraseFilter.h"

namespace transcriber {
namespace {

struct TimedText {
    AudioTimeRange range;
    std::string text;
};

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// Segments with whole characters, valid text and times inside the decoded audio; empty texts and
// hallucinations left out.
std::vector<TimedText> cleanSegments(const std::vector<DecodedSegment>& segments, double start,
                                     double end) {
    std::vector<TimedText> result;
    std::string carried;  // the unfinished character at the end of the previous segment
    for (std::size_t i = 0; i < segments.size(); ++i) {
        std::string bytes = carried + segments[i].bytes;
        const bool last = i + 1 == segments.size();
        const std::size_t tail = last ? 0 : unfinishedUtf8Tail(bytes);
        carried = bytes.substr(bytes.size() - tail);
        bytes.resize(bytes.size() - tail);

        std::string text = withoutPhraseLoops(trimmed(validUtf8(bytes)));
        if (text.empty() || isKnownHallucination(text)) {
            continue;
        }
        const double from = std::clamp(start + segments[i].start, start, end);
        const double to = std::clamp(start + segments[i].end, from, end);
        result.push_back({{from, to}, std::move(text)});
    }
    return result;
}

}  // namespace

std::vector<SpeechResult> finalResults(const std::vector<DecodedSegment>& segments, double start,
                                       double end, std::string& lastFinalText) {
    std::vector<SpeechResult> results;
    for (TimedText& segment : cleanSegments(segments, start, end)) {
        if (isRepeatedPhrase(lastFinalText, segment.text)) {
            continue;
        }
        lastFinalText = segment.text;
        results.push_back({std::move(segment.text), segment.range, end});
    }
    return results;
}

std::optional<SpeechResult> interimResult(const std::vector<DecodedSegment>& segments, double start,
                                          double end, double finalizedUpTo) {
    const std::vector<TimedText> parts = cleanSegments(segments, start, end);
    if (parts.empty()) {
        return std::nullopt;
    }
    std::string text;
    for (const TimedText& part : parts) {
        if (!text.empty()) {
            text += ' ';
        }
        text += part.text;
    }
    // Stays volatile even if whisper placed all of its text at the very start.
    const double earliestEnd = std::min(end, std::max(start, finalizedUpTo) + 0.01);
    const double rangeEnd = std::max(parts.back().range.end, earliestEnd);
    return SpeechResult{
        withoutPhraseLoops(text), {parts.front().range.start, rangeEnd}, finalizedUpTo};
}

}  // namespace transcriber
