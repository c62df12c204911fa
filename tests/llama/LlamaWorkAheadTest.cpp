#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engines/LiveDecodes.h"
#include "summary/CallSummarizer.h"
#include "summary/llama/LlamaCallState.h"
#include "summary/llama/LlamaEngineError.h"
#include "summary/llama/LlamaSummaryEngine.h"
#include "summary/llama/LlamaThreadPool.h"
#include "tests/llama/LlamaTestModel.h"

namespace transcriber {
namespace {

// Nine lines of 900 characters: chunks of six lines, so two sections and a merge.
std::vector<TranscriptSegment> nineLineCall() {
    std::vector<TranscriptSegment> segments;
    for (int line = 0; line < 9; ++line) {
        const bool local = line % 2 == 0;
        std::string text = "Zeile " + std::to_string(line) + ": ";
        while (text.size() < (local ? 895U : 887U)) {
            text += "Ich rufe wegen der Rechnung vom März an, die noch offen ist. ";
        }
        text.resize(local ? 895 : 887);
        segments.push_back({local ? TranscriptSpeaker::local : TranscriptSpeaker::remote,
                            10.0 * line, 10.0 * line + 9, text});
    }
    return segments;
}

// Small bounds keep the random model's answers short; one thread at normal priority, since a
// busy test machine gives an idle thread no time at all.
LlamaSettings testSettings(bool workAhead) {
    LlamaSettings settings;
    settings.threads = 1;
    settings.longestText = 40;
    settings.longestList = 2;
    settings.workAhead = workAhead;
    settings.workAheadAtIdlePriority = false;
    return settings;
}

// Working ahead on the first eight lines makes the first section's answer and evaluates the second
// section's beginning; the next list (the driver sends one on every final) adds the merge's
// beginning, which quotes that answer. Then the eighth line goes (an echo, say): the first
// section's answer and the merge's beginning are still exactly right, the second section can
// reuse only what comes before that line. The summary must be the one an engine that never
// worked ahead gives, request by request.
TEST(LlamaWorkAheadTest, RequestsAfterWorkingAheadAnswerExactlyAsWithoutAndReuseWhatStillFits) {
    const LlamaTestModel model;
    auto segments = nineLineCall();
    const std::vector<TranscriptSegment> settled(segments.begin(), segments.begin() + 8);

    LlamaSummaryEngine ahead(model.file(), testSettings(true));
    for (int list = 0; list < 2; ++list) {
        ahead.prepare(CallSummarizer::expectedRequests(ahead, settled));
        ahead.waitUntilPrepared();
    }
    ahead.endPreparation();
    segments.erase(segments.begin() + 7);
    const auto prepared = CallSummarizer::summarize(ahead, segments);

    LlamaSummaryEngine plain(model.file(), testSettings(false));
    const auto unprepared = CallSummarizer::summarize(plain, segments);

    EXPECT_EQ(prepared, unprepared);
    const auto withAhead = ahead.requestStatistics();
    const auto without = plain.requestStatistics();
    ASSERT_EQ(withAhead.size(), 3U);
    ASSERT_EQ(without.size(), 3U);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(withAhead[i].generatedTokens, without[i].generatedTokens) << i;
    }
    EXPECT_TRUE(withAhead[0].answeredAhead);
    EXPECT_FALSE(withAhead[1].answeredAhead);
    const auto opening = without[1].reusedTokens;
    EXPECT_GT(opening, 0U);
    EXPECT_GT(withAhead[1].reusedTokens, opening) << "the second section's first line was reused";
    EXPECT_LT(withAhead[1].reusedTokens, withAhead[1].promptTokens);
    EXPECT_FALSE(withAhead[2].answeredAhead);
    EXPECT_EQ(without[2].reusedTokens, opening);
    EXPECT_GT(withAhead[2].reusedTokens, opening) << "the merge's first section was reused";
}

// Working ahead loads the model at the lowest priority; the end of the call ends working ahead,
// which gives that load up, and must then get the model by loading it itself.
TEST(LlamaWorkAheadTest, AModelLoadGivenUpAtTheEndOfWorkingAheadLeavesTheLoadToTheRequest) {
    const LlamaTestModel model;
    LlamaCallState engine(model.file(), testSettings(true));
    engine.endWorkingAhead();
    EXPECT_THROW(engine.model(&engine.workingAheadEnded()), LlamaEngineError);
    EXPECT_NE(engine.model(), nullptr);
}

// Loading a model in the background slows live recognition's decodes even at the lowest priority,
// so such a load waits while one runs, and ending working ahead still gives it up. A request's own
// load never waits.
TEST(LlamaWorkAheadTest, ABackgroundModelLoadWaitsWhileALiveDecodeRuns) {
    const LlamaTestModel model;
    std::optional<LiveDecodes::Running> decode(std::in_place);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_NE(LlamaCallState(model.file(), testSettings(true)).model(), nullptr);
    const auto loadTime = std::chrono::steady_clock::now() - started;

    LlamaCallState background(model.file(), testSettings(true));
    std::atomic<bool> loaded = false;
    std::thread load([&] {
        background.model(&background.workingAheadEnded());
        loaded = true;
    });
    std::this_thread::sleep_for(3 * loadTime + std::chrono::milliseconds(100));
    EXPECT_FALSE(loaded);
    decode.reset();
    load.join();
    EXPECT_TRUE(loaded);

    decode.emplace();
    LlamaCallState ended(model.file(), testSettings(true));
    std::thread givenUp(
        [&] { EXPECT_THROW(ended.model(&ended.workingAheadEnded()), LlamaEngineError); });
    std::this_thread::sleep_for(3 * loadTime + std::chrono::milliseconds(100));
    ended.endWorkingAhead();
    givenUp.join();
}

// A background load at the lowest priority may take minutes on a busy machine to notice that it is
// given up; the request after the call must not wait for it. Here the background load is held up
// by a live decode and working ahead has not even ended: the request still gets a model at once.
TEST(LlamaWorkAheadTest, ARequestDoesNotWaitForABackgroundLoad) {
    const LlamaTestModel model;
    LlamaCallState engine(model.file(), testSettings(true));
    std::optional<LiveDecodes::Running> decode(std::in_place);
    std::atomic<bool> backgroundDone = false;
    std::thread background([&] {
        EXPECT_THROW(engine.model(&engine.workingAheadEnded()), LlamaEngineError);
        backgroundDone = true;
    });
    while (!engine.loadingInBackground()) {
        std::this_thread::yield();
    }
    const auto requests = engine.model();
    EXPECT_NE(requests, nullptr);
    EXPECT_FALSE(backgroundDone);
    EXPECT_EQ(engine.model(), requests);  // loaded once for all requests
    engine.endWorkingAhead();
    background.join();
    decode.reset();
    EXPECT_EQ(engine.model(), requests);  // and taken over once the background load gave up
}

// Working ahead's time is told apart from live recognition's by its own long-lived, niced
// threads; without a pool from the loaded CPU module it would fall back to threads started per
// evaluation, silently.
TEST(LlamaWorkAheadTest, TheLoadedCpuModuleGivesWorkingAheadAThreadPool) {
    const LlamaThreadPool pool(2);
    EXPECT_NE(pool.get(), nullptr);
}

}  // namespace
}  // namespace transcriber
