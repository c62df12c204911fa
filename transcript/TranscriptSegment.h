#pragma once

#include <string>
#include <vector>

#include "transcript/EchoContext.h"
#include "transcript/PlayedSpeech.h"
#include "transcript/TranscriptSpeaker.h"

namespace transcriber {

// One phrase of one side; times in seconds from that side's first audio sample. Text is UTF-8.
struct TranscriptSegment {
    TranscriptSpeaker speaker;
    double start;
    double end;
    std::string text;

    // Equal when speakers match, times compare equal as doubles and the texts are canonically
    // equivalent.
    friend bool operator==(const TranscriptSegment& a, const TranscriptSegment& b);

    // Dialogue text for the language model: "<name>: <text>" lines joined by "\n", in stable
    // start order (segments with a NaN start come last, in input order).
    static std::string plainText(const std::vector<TranscriptSegment>& segments,
                                 const std::string& localName = "Sie",
                                 const std::string& remoteName = "Gegenstelle");

    // Lower-cased words: runs of letters, marks and numbers, in order, with repetitions.
    static std::vector<std::string> words(const std::string& text);

    // Whether the text holds a word; removingEchoes() drops every segment that does not.
    static bool hasWords(const std::string& text);

    // Speech played out during the call: every remote segment in list order, then the recording
    // notice from 0 to noticeSeconds when noticeSeconds > 0.
    static std::vector<PlayedSpeech> played(const std::vector<TranscriptSegment>& by,
                                            double noticeSeconds);

    // The share of a local segment's words that must occur in played speech for it to count as
    // an echo, unless a caller asks for another.
    static constexpr double echoThreshold = 0.6;

    // Drops segments without words and local segments that echo played speech: at least
    // `threshold` of their words occur in played speech within 1 s of the segment, and the local
    // level over the segment is below a quarter of the played level. Kept segments keep their
    // order. Runs in O(W log P) for W words in the transcript and P played entries.
    static std::vector<TranscriptSegment> removingEchoes(
        const std::vector<TranscriptSegment>& segments, const EchoContext& context,
        double threshold = echoThreshold);
};

}  // namespace transcriber
