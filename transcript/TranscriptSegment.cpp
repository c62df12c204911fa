#include "transcript/TranscriptSegment.h"

#include <algorithm>
#include <cmath>

#include "transcript/UnicodeText.h"

namespace transcriber {

bool operator==(const TranscriptSegment& a, const TranscriptSegment& b) {
    return a.speaker == b.speaker && a.start == b.start && a.end == b.end &&
           canonicallyEqual(a.text, b.text);
}

std::string TranscriptSegment::plainText(const std::vector<TranscriptSegment>& segments,
                                         const std::string& localName,
                                         const std::string& remoteName) {
    std::vector<const TranscriptSegment*> ordered;
    ordered.reserve(segments.size());
    for (const TranscriptSegment& segment : segments) {
        ordered.push_back(&segment);
    }
    // NaN is placed after every number so that the order stays a strict weak ordering.
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto* a, const auto* b) {
        if (std::isnan(a->start)) {
            return false;
        }
        if (std::isnan(b->start)) {
            return true;
        }
        return a->start < b->start;
    });

    std::string text;
    bool first = true;
    for (const TranscriptSegment* segment : ordered) {
        if (!first) {
            text += '\n';
        }
        first = false;
        text += segment->speaker == TranscriptSpeaker::local ? localName : remoteName;
        text += ": ";
        text += segment->text;
    }
    return text;
}

std::vector<std::string> TranscriptSegment::words(const std::string& text) {
    return lowercaseWords(text);
}

}  // namespace transcriber
