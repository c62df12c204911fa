#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "speech/whisper/DecodeQueue.h"

namespace transcriber {
namespace {

DecodeJob job(bool final, std::int64_t start, std::int64_t end) { return {final, start, end, {}}; }

TEST(DecodeQueue, KeepsEveryFinalInOrderAndOnlyTheNewestInterimWhileNotBehind) {
    DecodeQueue queue;
    queue.offerInterim(job(false, 0, 16000));
    queue.offerInterim(job(false, 0, 32000));  // replaces the older look
    EXPECT_EQ(queue.next()->end, 32000);

    queue.pushFinal(job(true, 0, 40000));
    queue.offerInterim(job(false, 40000, 56000));  // behind: a final waits, so no interim
    queue.pushFinal(job(true, 40000, 60000));
    queue.offerInterim(job(false, 60000, 76000));
    queue.close();
    const auto first = queue.next();
    const auto second = queue.next();
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(first->final && first->end == 40000);
    EXPECT_TRUE(second->final && second->end == 60000);
    EXPECT_FALSE(queue.next());
}

TEST(DecodeQueue, AFinalMakesTheWaitingInterimStale) {
    DecodeQueue queue;
    queue.offerInterim(job(false, 0, 16000));
    queue.pushFinal(job(true, 0, 20000));
    queue.close();
    EXPECT_TRUE(queue.next()->final);
    EXPECT_FALSE(queue.next());
}

TEST(DecodeQueue, AFinalSupersedesTheInterimBeingDecoded) {
    DecodeQueue queue;
    queue.offerInterim(job(false, 0, 16000));
    ASSERT_FALSE(queue.next()->final);
    EXPECT_FALSE(queue.interimSuperseded());  // the decoder is working on a current look
    queue.pushFinal(job(true, 0, 20000));
    EXPECT_TRUE(queue.interimSuperseded());  // its utterance closed: stop and decode the final
    EXPECT_TRUE(queue.next()->final);
    queue.offerInterim(job(false, 20000, 36000));
    ASSERT_FALSE(queue.next()->final);
    EXPECT_FALSE(queue.interimSuperseded());
}

TEST(DecodeQueue, AFinalOfTheStretchBeingDecodedLetsThatDecodeGoOn) {
    DecodeQueue queue;
    queue.offerInterim(job(false, 0, 20000));
    ASSERT_FALSE(queue.next()->final);
    queue.pushFinal(job(true, 0, 20000));  // the pause went on: the look is the final decode
    EXPECT_FALSE(queue.interimSuperseded());
    queue.pushFinal(job(true, 20000, 30000));  // another utterance closed before that decode ended
    EXPECT_TRUE(queue.interimSuperseded());
}

TEST(DecodeQueue, ALookAtAPauseSupersedesTheInterimBeingDecodedAndAnotherInterimDoesNot) {
    DecodeQueue queue;
    queue.offerInterim(job(false, 0, 16000));
    ASSERT_FALSE(queue.next()->final);
    queue.offerInterim(job(false, 0, 32000));
    EXPECT_FALSE(queue.interimSuperseded());  // a decode that runs longer than a second still ends
    queue.offerInterim(job(false, 0, 35200), true);
    EXPECT_TRUE(queue.interimSuperseded());
    EXPECT_EQ(queue.next()->end, 35200);
    EXPECT_FALSE(queue.interimSuperseded());
}

TEST(DecodeQueue, CancelWakesAWaitingDecoderAndDropsEverything) {
    DecodeQueue queue;
    std::optional<DecodeJob> got = job(true, 1, 2);
    std::thread decoder([&] { got = queue.next(); });
    queue.cancel();
    decoder.join();
    EXPECT_FALSE(got);
    queue.pushFinal(job(true, 0, 1));
    EXPECT_FALSE(queue.next());
}

// Closed utterances of half the limit each: two fit, the third waits for the decoder to take one,
// and a cancelled queue releases the waiting audio thread.
TEST(DecodeQueue, FinalsWaitingBeyondTheAudioLimitHoldTheAudioThreadBack) {
    using namespace std::chrono_literals;
    DecodeQueue queue;
    constexpr std::int64_t half = DecodeQueue::finalSamplesLimit / 2;
    std::atomic<int> pushed{0};
    std::thread audio([&] {
        for (std::int64_t index = 0; index < 4; ++index) {
            queue.pushFinal({true, index * half, (index + 1) * half,
                             std::vector<float>(static_cast<std::size_t>(half))});
            ++pushed;
        }
    });
    const auto settledAt = [&](int value) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (pushed.load() < value && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(1ms);
        }
        std::this_thread::sleep_for(100ms);
        return pushed.load();
    };
    EXPECT_EQ(settledAt(2), 2);
    EXPECT_EQ(queue.next()->start, 0);
    EXPECT_EQ(settledAt(3), 3);
    queue.cancel();
    audio.join();
    EXPECT_FALSE(queue.next());
}

// Text that stays falls back only while the side keeps up; a job that waited too long for its
// decode, queued behind others or short of cores, gets one greedy pass.
TEST(DecodeQueue, FallbackOnlyForCarefulJobsThatStartOnTime) {
    using namespace std::chrono_literals;
    DecodeQueue queue;
    DecodeJob closed = job(true, 0, 16000);
    closed.careful = true;
    const auto before = std::chrono::steady_clock::now();
    queue.pushFinal(closed);
    const DecodeJob queued = *queue.next();
    EXPECT_GE(queued.queuedAt, before);  // stamped by the queue
    struct Case {
        bool careful;
        std::chrono::milliseconds waited;
        bool expected;
    };
    for (const Case& c : {Case{true, 0ms, true}, Case{true, fallbackOnlyWithin, true},
                          Case{true, fallbackOnlyWithin + 1ms, false}, Case{true, 20s, false},
                          Case{false, 0ms, false}}) {
        SCOPED_TRACE(::testing::Message() << c.careful << " " << c.waited.count() << " ms");
        DecodeJob decoded = queued;
        decoded.careful = c.careful;
        EXPECT_EQ(decodeWithFallback(decoded, queued.queuedAt + c.waited), c.expected);
    }
}

}  // namespace
}  // namespace transcriber
