#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tool/SettledTranscript.h"
#include "transcript/EchoContext.h"

namespace transcriber {
namespace {

TranscriptSegment local(double start, std::string text) {
    return {TranscriptSpeaker::local, start, start + 1, std::move(text)};
}

TranscriptSegment remote(double start, std::string text) {
    return {TranscriptSpeaker::remote, start, start + 1, std::move(text)};
}

std::string texts(const std::vector<TranscriptSegment>& segments) {
    std::string result;
    for (const auto& segment : segments) {
        result += segment.text;
    }
    return result;
}

class SettledTranscriptTest : public ::testing::Test {
  protected:
    // Both sides' levels for the whole call; each side is given the part up to what it has heard.
    void hear(TranscriptSpeaker side, double seconds) {
        auto& heard = side == TranscriptSpeaker::local ? localHeard_ : remoteHeard_;
        heard = static_cast<std::size_t>(seconds * 10);
        const auto part = [](const std::vector<float>& levels, std::size_t entries) {
            return std::span<const float>(levels).first(std::min(entries, levels.size()));
        };
        settled_.heard(side, seconds,
                       {part(localLevels_, localHeard_), part(remoteLevels_, remoteHeard_)});
    }

    static void speak(std::vector<float>& levels, const TranscriptSegment& phrase, float level) {
        const auto end = static_cast<std::size_t>(phrase.end * 10) + 1;
        levels.resize(std::max(levels.size(), end), 0.0f);
        std::fill(levels.begin() + static_cast<std::ptrdiff_t>(phrase.start * 10),
                  levels.begin() + static_cast<std::ptrdiff_t>(end), level);
    }

    SettledTranscript settled_{[this](const std::vector<TranscriptSegment>& segments) {
        calls_.push_back(texts(segments));
        handedOn_.push_back(segments);
    }};
    std::vector<std::string> calls_;
    std::vector<std::vector<TranscriptSegment>> handedOn_;
    std::vector<float> localLevels_;
    std::vector<float> remoteLevels_;
    std::size_t localHeard_ = 0;
    std::size_t remoteHeard_ = 0;
};

// A side that has said nothing yet may still start a phrase up to `lateness` seconds back; one with
// a provisional phrase may still finish it. Until then nothing after that point is settled.
TEST_F(SettledTranscriptTest, FinalsSettleOnceNeitherSideCanStillAddAnEarlierPhrase) {
    settled_.result(local(1, "a"), true);
    hear(TranscriptSpeaker::local, 40);
    EXPECT_TRUE(calls_.empty()) << "the remote side may still report a phrase from 0 on";

    settled_.result(remote(30, "x"), false);
    hear(TranscriptSpeaker::remote, 40);
    EXPECT_EQ(calls_, std::vector<std::string>{"a"});

    hear(TranscriptSpeaker::local, 60);
    settled_.result(local(31, "c"), true);
    EXPECT_EQ(calls_.size(), 1U) << "the provisional phrase at 30 may still end before 31";

    settled_.result(remote(30, "d"), true);
    hear(TranscriptSpeaker::remote, 60);
    EXPECT_EQ(calls_, (std::vector<std::string>{"a", "adc"}));
}

// At equal starts the local phrase comes first, as at the end of the call, whichever came first.
TEST_F(SettledTranscriptTest, EqualStartsPutTheLocalSideFirst) {
    settled_.result(remote(5, "r1"), true);
    settled_.result(remote(5, "r2"), true);
    settled_.result(local(5, "l"), true);
    hear(TranscriptSpeaker::local, 30);
    hear(TranscriptSpeaker::remote, 30);
    EXPECT_EQ(calls_, std::vector<std::string>{"lr1r2"});
}

// The end of the call drops phrases without words (a random or confused recogniser writes
// punctuation or dashes alone); a prepared prompt that kept them would match nothing after them.
TEST_F(SettledTranscriptTest, FinalsWithoutWordsAreLeftOutAsTheEndOfTheCallLeavesThemOut) {
    const std::vector<TranscriptSegment> finals{local(1, "…"), remote(2, "Ja."), local(3, " - "),
                                                remote(4, "?!"), local(5, "Gut, 3 Uhr.")};
    for (const auto& segment : finals) {
        settled_.result(segment, true);
    }
    hear(TranscriptSpeaker::local, 30);
    hear(TranscriptSpeaker::remote, 30);
    ASSERT_EQ(calls_.size(), 1U);
    EXPECT_EQ(calls_.back(), "Ja.Gut, 3 Uhr.");
    EXPECT_EQ(calls_.back(), texts(TranscriptSegment::removingEchoes(finals, EchoContext{})));
}

// A side is waited for as long as its phrases have taken to be reported, plus a margin; a phrase
// that comes later still takes its place in the order, and the transcript is handed on again.
TEST_F(SettledTranscriptTest, EachSideIsWaitedForAsLongAsItsPhrasesTookToBeReported) {
    const auto both = [this](double seconds) {
        hear(TranscriptSpeaker::local, seconds);
        hear(TranscriptSpeaker::remote, seconds);
    };
    both(13);
    settled_.result(remote(10, "Guten Tag."), true);  // 3 s after its start
    both(15);
    settled_.result(local(13, "Hallo."), true);  // 2 s
    both(19.9);
    EXPECT_EQ(calls_, std::vector<std::string>{"Guten Tag."})
        << "the remote side may still report a phrase from 14.9 on, near the local one";
    both(25);

    settled_.result(remote(22, "Bis dann."), true);
    both(31);
    settled_.result(local(17, "Ja."), true);  // 14 s late
    both(31.1);
    EXPECT_EQ(calls_, (std::vector<std::string>{"Guten Tag.", "Guten Tag.Hallo.",
                                                "Guten Tag.Hallo.Bis dann.",
                                                "Guten Tag.Hallo.Ja.Bis dann."}));
}

// A quiet local phrase that repeats what the other side says within a second of it is an echo,
// however late the other side's phrase is reported: it is judged only once nothing can still come
// near it.
TEST_F(SettledTranscriptTest, ALocalPhraseIsJudgedOnceTheOtherSideCanAddNothingNearIt) {
    const TranscriptSegment echo{TranscriptSpeaker::local, 40, 42.5, "kommen Sie morgen vorbei"};
    const TranscriptSegment said{TranscriptSpeaker::remote, 41, 43, "Kommen Sie morgen vorbei!"};
    speak(localLevels_, echo, 100);
    speak(remoteLevels_, said, 3000);
    settled_.result(echo, true);
    settled_.result(remote(41, "Kommen"), false);
    hear(TranscriptSpeaker::local, 60);
    hear(TranscriptSpeaker::remote, 60);
    EXPECT_TRUE(calls_.empty()) << "the phrase from 41 on may still end up near the echo";

    settled_.result(said, true);
    hear(TranscriptSpeaker::remote, 60);
    EXPECT_EQ(calls_, std::vector<std::string>{"Kommen Sie morgen vorbei!"});
}

// Whatever is handed on is the beginning of the transcript the end of the call summarizes: echoes
// of the other side and of a recording notice left out, a loud local phrase with the same words
// kept.
TEST_F(SettledTranscriptTest, WhatIsHandedOnBeginsTheTranscriptTheEndOfTheCallFilters) {
    const std::vector<std::pair<TranscriptSegment, float>> call{
        {{TranscriptSpeaker::local, 1, 6,
          "Ihr Gesprächspartner lässt dieses Gespräch mitschreiben"},
         80},
        {{TranscriptSpeaker::remote, 8, 10, "Guten Tag, Praxis Weber."}, 3000},
        {{TranscriptSpeaker::local, 8.2, 10, "Praxis Weber"}, 120},
        {{TranscriptSpeaker::local, 11, 14, "Hallo, ich brauche einen Termin."}, 2500},
        {{TranscriptSpeaker::remote, 15, 18, "Geht es am Dienstag um drei?"}, 3200},
        {{TranscriptSpeaker::local, 15.5, 18.4, "am Dienstag um drei"}, 150},
        {{TranscriptSpeaker::local, 19, 21, "Am Dienstag um drei, gut."}, 2600},
        {{TranscriptSpeaker::remote, 22, 23, "…"}, 2000},
        {{TranscriptSpeaker::remote, 24, 26, "Dann bis Dienstag."}, 3000},
        {{TranscriptSpeaker::local, 27, 28, "Tschüss."}, 2500},
        {{TranscriptSpeaker::remote, 50, 52, "Auf Wiederhören."}, 3000},
    };
    std::vector<TranscriptSegment> finals;
    for (const auto& [phrase, level] : call) {
        speak(phrase.speaker == TranscriptSpeaker::local ? localLevels_ : remoteLevels_, phrase,
              level);
        finals.push_back(phrase);
    }
    // Each final is reported a second after its end, a provisional one half a second after its
    // start; both sides are heard in steps of a tenth of a second.
    for (int tenth = 1; tenth <= 700; ++tenth) {
        const double now = tenth / 10.0;
        for (const auto& phrase : finals) {
            if (phrase.start + 0.5 > now - 0.1 && phrase.start + 0.5 <= now) {
                settled_.result({phrase.speaker, phrase.start, now, "…"}, false);
            }
            if (phrase.end + 1 > now - 0.1 && phrase.end + 1 <= now) {
                settled_.result(phrase, true);
            }
        }
        hear(TranscriptSpeaker::local, now);
        hear(TranscriptSpeaker::remote, now);
    }
    std::stable_sort(finals.begin(), finals.end(),
                     [](const auto& a, const auto& b) { return a.start < b.start; });
    const double notice = 9;
    const auto filtered = TranscriptSegment::removingEchoes(
        finals, EchoContext{TranscriptSegment::played(finals, notice), localLevels_, remoteLevels_,
                            notice});
    ASSERT_EQ(filtered.size(), 7U) << "an echo of the notice and two of the other side";
    ASSERT_FALSE(handedOn_.empty());
    for (const auto& settled : handedOn_) {
        ASSERT_LE(settled.size(), filtered.size());
        EXPECT_TRUE(std::equal(settled.begin(), settled.end(), filtered.begin())) << texts(settled);
    }
    EXPECT_EQ(handedOn_.back().size(), 7U) << "the whole call: its last phrase is 18 s old";
}

}  // namespace
}  // namespace transcriber
