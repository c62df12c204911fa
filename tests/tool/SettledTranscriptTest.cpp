#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tool/SettledTranscript.h"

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
    SettledTranscript settled_{[this](const std::vector<TranscriptSegment>& segments) {
        calls_.push_back(texts(segments));
    }};
    std::vector<std::string> calls_;
};

// A side that has said nothing yet may still start a phrase up to `lateness` seconds back; one with
// a provisional phrase may still finish it. Until then nothing after that point is settled.
TEST_F(SettledTranscriptTest, FinalsSettleOnceNeitherSideCanStillAddAnEarlierPhrase) {
    settled_.result(local(1, "a"), true);
    settled_.heard(TranscriptSpeaker::local, 40);
    EXPECT_TRUE(calls_.empty()) << "the remote side may still report a phrase from 0 on";

    settled_.result(remote(30, "x"), false);
    settled_.heard(TranscriptSpeaker::remote, 40);
    EXPECT_EQ(calls_, std::vector<std::string>{"a"});

    settled_.heard(TranscriptSpeaker::local, 60);
    settled_.result(local(31, "c"), true);
    EXPECT_EQ(calls_.size(), 1U) << "the provisional phrase at 30 may still end before 31";

    settled_.result(remote(30, "d"), true);
    settled_.heard(TranscriptSpeaker::remote, 60);
    EXPECT_EQ(calls_, (std::vector<std::string>{"a", "adc"}));
}

// At equal starts the local phrase comes first, as at the end of the call, whichever came first.
TEST_F(SettledTranscriptTest, EqualStartsPutTheLocalSideFirst) {
    settled_.result(remote(5, "r1"), true);
    settled_.result(remote(5, "r2"), true);
    settled_.result(local(5, "l"), true);
    settled_.heard(TranscriptSpeaker::local, 30);
    settled_.heard(TranscriptSpeaker::remote, 30);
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
    settled_.heard(TranscriptSpeaker::local, 30);
    settled_.heard(TranscriptSpeaker::remote, 30);
    ASSERT_EQ(calls_.size(), 1U);
    EXPECT_EQ(calls_.back(), "Ja.Gut, 3 Uhr.");
    EXPECT_EQ(calls_.back(), texts(TranscriptSegment::removingEchoes(finals, EchoContext{})));
}

}  // namespace
}  // namespace transcriber
