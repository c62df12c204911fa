#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "speech/whisper/UtteranceSegmenter.h"

namespace transcriber {
namespace {

using Kind = UtteranceEvent::Kind;
constexpr std::int64_t window = 512;

// Feeds runs of (probability, number of windows); returns every event, finish included.
std::vector<UtteranceEvent> run(const std::vector<std::pair<float, int>>& runs, bool finish = true,
                                UtteranceSettings settings = {}) {
    UtteranceSegmenter segmenter(settings);
    std::vector<UtteranceEvent> events;
    std::int64_t windows = 0;
    for (const auto& [probability, count] : runs) {
        for (int i = 0; i < count; ++i, ++windows) {
            for (const auto& e : segmenter.push(probability)) {
                events.push_back(e);
            }
        }
    }
    if (finish) {
        for (const auto& e : segmenter.finish(windows * window)) {
            events.push_back(e);
        }
    }
    return events;
}

std::vector<UtteranceEvent> finals(const std::vector<UtteranceEvent>& events) {
    std::vector<UtteranceEvent> result;
    for (const auto& e : events) {
        if (e.kind == Kind::final) {
            result.push_back(e);
        }
    }
    return result;
}

TEST(UtteranceSegmenter, TwoUtterancesSeparatedByAPauseWithPaddingAndNoOverlap) {
    // 1 s silence, 2 s speech, 2 s silence, 1 s speech, 1 s silence (31.25 windows per second).
    const auto events = run({{0.02f, 31}, {0.9f, 63}, {0.02f, 63}, {0.9f, 31}, {0.02f, 31}});
    const auto closed = finals(events);
    ASSERT_EQ(closed.size(), 2u);
    EXPECT_EQ(closed[0].start, 31 * window - 3200);       // 200 ms before the speech
    EXPECT_EQ(closed[0].end, (31 + 63) * window + 3200);  // 200 ms after it
    EXPECT_EQ(closed[1].start, (31 + 63 + 63) * window - 3200);
    EXPECT_EQ(closed[1].end, (31 + 63 + 63 + 31) * window + 3200);
    EXPECT_LE(closed[0].end, closed[1].start);
    // Interim decodes only while speech goes on, each inside the open utterance.
    for (const auto& e : events) {
        if (e.kind == Kind::final) {
            continue;
        }
        const bool inFirst = e.start == closed[0].start && e.end <= closed[0].end;
        const bool inSecond = e.start == closed[1].start && e.end <= closed[1].end;
        EXPECT_TRUE(inFirst || inSecond);
    }
}

TEST(UtteranceSegmenter, InterimAfterEverySecondOfNewSpeech) {
    const auto events = run({{0.9f, 160}}, false);  // about 5 s of speech, still open
    std::vector<std::int64_t> interimEnds;
    for (const auto& e : events) {
        ASSERT_EQ(e.kind, Kind::interim);
        interimEnds.push_back(e.end);
    }
    ASSERT_EQ(interimEnds.size(), 5u);
    for (std::size_t i = 1; i < interimEnds.size(); ++i) {
        EXPECT_LE(interimEnds[i] - interimEnds[i - 1], 16000 + window);
    }
}

TEST(UtteranceSegmenter, APauseAsLongAsThePaddingAsksForALookAtExactlyTheStretchThatWillClose) {
    // 2 s of speech, then 300 ms of pause: the look comes before the 500 ms that close the
    // utterance.
    const auto looked = run({{0.9f, 63}, {0.02f, 10}}, false);
    ASSERT_FALSE(looked.empty());
    const UtteranceEvent look = looked.back();
    EXPECT_EQ(look, (UtteranceEvent{Kind::pauseLook, 0, 63 * window + 3200}));

    // The pause goes on: the final covers the same stretch, and nothing else was asked for in
    // between.
    const auto closed = run({{0.9f, 63}, {0.02f, 31}}, false);
    ASSERT_EQ(closed.size(), looked.size() + 1);
    EXPECT_EQ(closed.back(), (UtteranceEvent{Kind::final, look.start, look.end}));

    // Speech resumes after the look: one look per pause, and the final then ends later.
    const auto resumed = finals(run({{0.9f, 63}, {0.02f, 10}, {0.9f, 20}, {0.02f, 31}}, false));
    ASSERT_EQ(resumed.size(), 1u);
    EXPECT_EQ(resumed[0].end, (63 + 10 + 20) * window + 3200);
}

TEST(UtteranceSegmenter, NoiseBurstsAndSilenceAreNeverDecoded) {
    EXPECT_TRUE(run({{0.0f, 200}}).empty());
    EXPECT_TRUE(run({{0.02f, 40}, {0.95f, 5}, {0.02f, 40}, {0.95f, 4}})
                    .empty());  // 160 ms, then 128 ms at the end
}

TEST(UtteranceSegmenter, DipsBetweenTheThresholdsDoNotEndAnUtterance) {
    const auto closed = finals(run({{0.9f, 20}, {0.4f, 40}, {0.9f, 20}, {0.0f, 40}}));
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0].end, 80 * window + 3200);
}

TEST(UtteranceSegmenter, LongSpeechIsCutAtItsQuietestPointAndContinuesWithoutGapOrLoss) {
    // 15 s of speech with one quieter window, then 100 ms more speech and the end of input. The
    // rest after the cut is shorter than the minimum speech but belongs to speech, so it is kept.
    const int limit = 240000 / 512 + 1;  // windows up to the maximum length
    struct Case {
        std::vector<std::pair<float, int>> runs;
        std::int64_t cut;
    };
    const Case cases[] = {
        {{{0.9f, limit - 16}, {0.6f, 1}, {0.9f, 15}, {0.9f, 3}},
         (limit - 15) * window},                                      // dip 0.5 s back
        {{{0.9f, limit - 1}, {0.6f, 1}, {0.9f, 3}}, limit * window},  // dip at the limit
    };
    for (const Case& c : cases) {
        const auto closed = finals(run(c.runs));
        ASSERT_EQ(closed.size(), 2u);
        EXPECT_EQ(closed[0], (UtteranceEvent{Kind::final, 0, c.cut}));
        EXPECT_EQ(closed[1], (UtteranceEvent{Kind::final, c.cut, (limit + 3) * window}));
    }
}

TEST(UtteranceSegmenter, EndOfInputClosesTheOpenUtteranceWithinTheAudio) {
    UtteranceSegmenter segmenter;
    for (int i = 0; i < 40; ++i) {
        segmenter.push(0.9f);
    }
    const auto events = segmenter.finish(40 * window - 100);  // the last window was partial
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], (UtteranceEvent{Kind::final, 0, 40 * window - 100}));
    EXPECT_TRUE(segmenter.finish(40 * window).empty());
}

}  // namespace
}  // namespace transcriber
