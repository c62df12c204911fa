#pragma once

#include <string>
#include <vector>

#include "transcript/TranscriptSpeaker.h"

namespace transcriber {

struct EchoContext;
struct PlayedSpeech;

// One phrase of one side; times in seconds from that side's first audio sample. Text is UTF-8.
struct TranscriptSegment {
    TranscriptSpeaker speaker;
    double start;
    double end;
    std::string text;

    // Equal when speakers match, times compare equal as doubles and the texts are canonically
    // equivalent.
    friend bool operator==(const TranscriptSegment& a, const TranscriptSegment& b);

    // Dialogue text for the language model: "<name>: <text>" lines in stable start order.
    static std::string plainText(const std::vector<TranscriptSegment>& segments,
                                 const std::string& localName = "Sie",
                                 const std::string& remoteName = "Gegenstelle");

    // Lower-cased words: runs of letters, marks and numbers.
    static std::vector<std::string> words(const std::string& text);

    static std::vector<PlayedSpeech> played(const std::vector<TranscriptSegment>& by,
                                            double noticeSeconds);

    static std::vector<TranscriptSegment> removingEchoes(
        const std::vector<TranscriptSegment>& segments, const EchoContext& context,
        double threshold = 0.6);
};

}  // namespace transcriber
