#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "tests/transcript/SegmentPrinting.h"
#include "transcript/TranscriptNotice.h"
#include "transcript/TranscriptSegment.h"
#include "transcript/UnicodeText.h"

namespace transcriber {
namespace {

// The filter written the plain way: scan every played entry for every local segment and collect
// the words of the near ones.
std::vector<TranscriptSegment> straightforwardRemovingEchoes(
    const std::vector<TranscriptSegment>& segments, const EchoContext& context, double threshold) {
    std::vector<TranscriptSegment> kept;
    for (const TranscriptSegment& segment : segments) {
        const std::vector<std::string> words = TranscriptSegment::words(segment.text);
        if (words.empty()) {
            continue;
        }
        if (segment.speaker == TranscriptSpeaker::remote) {
            kept.push_back(segment);
            continue;
        }
        std::vector<std::string> playedWords;
        for (const PlayedSpeech& entry : context.played) {
            if (entry.start <= segment.end + 1.0 && entry.end >= segment.start - 1.0) {
                for (const std::string& word : TranscriptSegment::words(entry.text)) {
                    playedWords.push_back(word);
                }
            }
        }
        if (playedWords.empty()) {
            kept.push_back(segment);
            continue;
        }
        const auto shared = std::count_if(words.begin(), words.end(), [&](const std::string& w) {
            return std::any_of(playedWords.begin(), playedWords.end(),
                               [&](const std::string& p) { return canonicallyEqual(w, p); });
        });
        const double share = static_cast<double>(shared) / static_cast<double>(words.size());
        if (share < threshold) {
            kept.push_back(segment);
            continue;
        }
        const float localLevel = EchoContext::mean(context.localLevels, segment.start, segment.end);
        const float playedLevel = context.playedLevel(segment.start, segment.end);
        if (!(playedLevel > 0 && 0.25f * playedLevel > localLevel)) {
            kept.push_back(segment);
        }
    }
    return kept;
}

class RandomCall {
  public:
    explicit RandomCall(unsigned seed) : random_(seed) {}

    std::vector<TranscriptSegment> transcript(std::size_t count) {
        std::vector<TranscriptSegment> segments;
        for (std::size_t i = 0; i < count; ++i) {
            // Times on a half-second grid hit the inclusive one-second bounds often.
            const double start = 0.5 * pick(120);
            const double length = pick(8) == 0 ? 30.0 : 0.5 * pick(8);
            const auto speaker =
                pick(2) == 0 ? TranscriptSpeaker::local : TranscriptSpeaker::remote;
            segments.push_back({speaker, start, start + length, phrase()});
        }
        return segments;
    }

    std::vector<float> levels() {
        std::vector<float> series(static_cast<std::size_t>(pick(700)));
        for (float& level : series) {
            level = static_cast<float>(pick(4) * 250);
        }
        return series;
    }

    double noticeSeconds() { return pick(3) == 0 ? 0.0 : 0.5 * pick(30); }

    void shuffle(std::vector<PlayedSpeech>& played) {
        std::shuffle(played.begin(), played.end(), random_);
    }

  private:
    int pick(int bound) { return std::uniform_int_distribution<int>(0, bound - 1)(random_); }

    std::string phrase() {
        // Composed and decomposed spellings, case variants and a few notice words, so that
        // matches need case folding and canonical equivalence.
        static const std::vector<std::string> vocabulary = {
            "Grüße",          "gru\u0308ße", "GRÜSSE", "ja",     "Ja",
            "nein",           "bitte",       "jetzt",  "Sie",    "Gespräch",
            "Gespra\u0308ch", "termin",      "12",     "morgen", "Café",
            "cafe\u0301",     "...",         "-",      "über",   "Ü"};
        std::string text;
        const int words = pick(7);
        for (int i = 0; i < words; ++i) {
            if (i > 0) {
                text += pick(3) == 0 ? ", " : " ";
            }
            text += vocabulary[static_cast<std::size_t>(pick(static_cast<int>(vocabulary.size())))];
        }
        return text;
    }

    std::mt19937 random_;
};

TEST(RemovingEchoes, AgreesWithTheStraightforwardAlgorithmOnRandomCalls) {
    for (unsigned seed = 1; seed <= 300; ++seed) {
        RandomCall call(seed);
        const std::vector<TranscriptSegment> segments = call.transcript(40);
        const double notice = call.noticeSeconds();
        std::vector<PlayedSpeech> played = TranscriptSegment::played(segments, notice);
        call.shuffle(played);
        const EchoContext context{played, call.levels(), call.levels(), notice};
        for (const double threshold : {0.6, 0.0, 1.0}) {
            ASSERT_EQ(TranscriptSegment::removingEchoes(segments, context, threshold),
                      straightforwardRemovingEchoes(segments, context, threshold))
                << "seed " << seed << ", threshold " << threshold;
        }
    }
}

}  // namespace
}  // namespace transcriber
