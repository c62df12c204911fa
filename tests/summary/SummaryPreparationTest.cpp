#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "summary/CallSummarizer.h"
#include "summary/SummaryPreparation.h"
#include "summary/simulated/SimulatedLanguageModel.h"

namespace transcriber {
namespace {

// An engine whose preparation takes as long as the test wants: prepare() waits until it is
// released, and everything the engine hears is recorded in order.
class SlowPreparingEngine : public SimulatedLanguageModel {
  public:
    void prepare(std::vector<SummaryRequest> expected) override {
        std::unique_lock lock(mutex_);
        heard_.push_back("prepare " + (expected.empty() ? std::string() : expected[0].prompt));
        changed_.notify_all();
        changed_.wait(lock, [this] { return released_; });
    }
    void endPreparation() override {
        const std::lock_guard lock(mutex_);
        heard_.emplace_back("end");
    }

    void release() {
        const std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }
    void waitUntilPreparing() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !heard_.empty(); });
    }
    std::vector<std::string> heard() const {
        const std::lock_guard lock(mutex_);
        return heard_;
    }

  private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool released_ = false;
    std::vector<std::string> heard_;
};

std::vector<TranscriptSegment> firstPhrases(std::size_t count) {
    std::vector<TranscriptSegment> transcript;
    for (std::size_t i = 0; i < count; ++i) {
        const auto start = static_cast<double>(i);
        transcript.push_back({i % 2 == 0 ? TranscriptSpeaker::local : TranscriptSpeaker::remote,
                              start, start + 1, "Satz " + std::to_string(i)});
    }
    return transcript;
}

std::string expectedFirstPrompt(const SummaryEngine& engine, std::size_t phrases) {
    return CallSummarizer::expectedRequests(engine, firstPhrases(phrases)).at(0).prompt;
}

// The reader thread hands each longer settled transcript on: that must never wait for the plan or
// for the engine, however long the engine takes; the engine then gets the plan of the latest
// transcript, and the end of the call reaches it after the last plan and before anything else.
TEST(SummaryPreparationTest, HandingTranscriptsOnNeverWaitsForTheEngineAndTheLatestIsPlanned) {
    SlowPreparingEngine engine;
    {
        SummaryPreparation preparation(engine);
        preparation.settled(firstPhrases(1));
        engine.waitUntilPreparing();
        for (std::size_t phrases = 2; phrases <= 5; ++phrases) {
            preparation.settled(firstPhrases(phrases));  // the engine is still busy
        }
        engine.release();
        preparation.end();
        preparation.settled(firstPhrases(6));  // too late: the call has ended
    }
    const auto heard = engine.heard();
    ASSERT_GE(heard.size(), 2U);
    EXPECT_EQ(heard.front(), "prepare " + expectedFirstPrompt(engine, 1));
    EXPECT_EQ(heard.back(), "end");
    EXPECT_EQ(std::count(heard.begin(), heard.end(), "end"), 1) << "ended once, by end()";
    if (heard.size() == 3U) {
        EXPECT_EQ(heard[1], "prepare " + expectedFirstPrompt(engine, 5)) << "only the latest";
    }
    EXPECT_LE(heard.size(), 3U);
}

TEST(SummaryPreparationTest, ACallWithNothingSettledStillEndsPreparation) {
    SlowPreparingEngine engine;
    SummaryPreparation(engine).end();
    EXPECT_EQ(engine.heard(), std::vector<std::string>{"end"});
}

}  // namespace
}  // namespace transcriber
