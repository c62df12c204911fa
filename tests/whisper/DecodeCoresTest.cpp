#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "speech/whisper/DecodeCores.h"
#include "tests/support/TemporaryDirectory.h"

namespace transcriber {
namespace {

const std::atomic<bool> notCancelled{false};

// A decode asking for cores that is cancelled after 30 ms: whether it waited and left with nothing.
bool waitsUntilCancelled(DecodeCores& cores) {
    std::atomic<bool> cancelled{false};
    bool got = true;
    std::thread waiter([&] { got = cores.acquire(cancelled).has_value(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    cancelled = true;
    waiter.join();
    return !got;
}

TEST(DecodeCores, ADecodeAloneTakesEveryFreeCoreUpToTheLimit) {
    DecodeCores two(2, 4);
    EXPECT_EQ(two.acquire(notCancelled)->threads(), 2);  // the lease ends at once: cores come back
    EXPECT_EQ(two.acquire(notCancelled)->threads(), 2);

    DecodeCores eight(8, 4);
    const auto first = eight.acquire(notCancelled);
    const auto second = eight.acquire(notCancelled);
    EXPECT_EQ(first->threads(), 4);
    EXPECT_EQ(second->threads(), 4);
}

// Cores other processes keep busy are not taken: a decode thread without a core of its own makes
// ggml's workers spin at their barriers. With no decode of ours running, one core is always taken.
TEST(DecodeCores, DecodesLeaveTheCoresOtherProcessesUse) {
    struct Case {
        int cores;
        int busyElsewhere;
        std::vector<int> threadsOfDecodesAtOnce;  // 0: that decode has to wait
    };
    for (const Case& c : std::vector<Case>{{2, 0, {2, 0}},
                                           {2, 1, {1, 0}},
                                           {2, 2, {1, 0}},
                                           {2, 7, {1, 0}},
                                           {4, 1, {3, 0}},
                                           {8, 3, {4, 1, 0}},
                                           {1, 0, {1, 0}}}) {
        SCOPED_TRACE(::testing::Message() << c.cores << " cores, " << c.busyElsewhere << " busy");
        DecodeCores cores(c.cores, 4, [&] { return c.busyElsewhere; });
        std::vector<DecodeCores::Lease> running;
        for (int expected : c.threadsOfDecodesAtOnce) {
            if (expected == 0) {
                EXPECT_TRUE(waitsUntilCancelled(cores));
                continue;
            }
            running.push_back(*cores.acquire(notCancelled));
            EXPECT_EQ(running.back().threads(), expected);
        }
    }
}

TEST(DecodeCores, AWaiterStartsOnceOtherProcessesLeaveACore) {
    std::atomic<int> busyElsewhere{1};
    DecodeCores cores(2, 4, [&] { return busyElsewhere.load(); });
    const auto first = cores.acquire(notCancelled);
    ASSERT_EQ(first->threads(), 1);
    int threads = 0;
    std::thread waiter([&] { threads = cores.acquire(notCancelled)->threads(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(threads, 0);
    busyElsewhere = 0;
    waiter.join();
    EXPECT_EQ(threads, 1);
}

TEST(DecodeCores, WaitersGetTheCoresInOrderOfArrivalOnceTheyComeBack) {
    DecodeCores cores(2, 4);
    std::optional<DecodeCores::Lease> holding = cores.acquire(notCancelled);
    std::mutex mutex;
    std::vector<int> order;
    const auto waiter = [&](int id) {
        const auto lease = cores.acquire(notCancelled);
        std::lock_guard lock(mutex);
        order.push_back(id * 10 + lease->threads());
    };
    std::thread first(waiter, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // first is in line before second
    std::thread second(waiter, 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(order.empty());  // no core is free
    holding.reset();
    first.join();
    second.join();
    EXPECT_EQ(order, (std::vector<int>{12, 22}));
}

TEST(DecodeCores, ACancelledWaiterLeavesTheLineWithNothing) {
    DecodeCores cores(1, 4);
    std::optional<DecodeCores::Lease> holding = cores.acquire(notCancelled);
    EXPECT_TRUE(waitsUntilCancelled(cores));
    holding.reset();
    EXPECT_EQ(cores.acquire(notCancelled)->threads(), 1);  // the line is not stuck behind it
}

// A claims folder of the test's own, as two calls' processes on one machine share it.
struct SharedClaimsFolder {
    std::shared_ptr<const CoreClaims> claims() const {
        return std::make_shared<const CoreClaims>(directory.path(), 2);
    }
    const test::TemporaryDirectory directory;
};

TEST(DecodeCores, AnotherCallsDecodeKeepsItsClaimedCores) {
    const SharedClaimsFolder folder;
    ASSERT_TRUE(folder.claims()->shared());
    const auto idle = [] { return 0; };
    DecodeCores first(2, 4, idle, folder.claims());
    DecodeCores second(2, 4, idle, folder.claims());

    std::optional<DecodeCores::Lease> running = first.acquire(notCancelled);
    EXPECT_EQ(running->threads(), 2);
    EXPECT_TRUE(waitsUntilCancelled(second));
    running.reset();
    EXPECT_EQ(second.acquire(notCancelled)->threads(), 2);

    const CoreClaims::Held oneHeld = folder.claims()->claim(1);
    EXPECT_EQ(first.acquire(notCancelled)->threads(), 1);
}

// A process that stopped (a host may suspend one) keeps its claims: the others go on, one core
// each, once they have waited claimPatience. A decode that queued behind our own for longer than
// that still waits for other calls' claims: its patience starts when it is first refused.
TEST(DecodeCores, ClaimsHeldTooLongCostAWaitAndOneCore) {
    const SharedClaimsFolder folder;
    std::optional<CoreClaims::Held> otherCall = folder.claims()->claim(2);
    ASSERT_EQ(otherCall->count(), 2);
    DecodeCores cores(
        1, 4, [] { return 0; }, folder.claims());
    const auto asked = std::chrono::steady_clock::now();
    std::optional<DecodeCores::Lease> unclaimed = cores.acquire(notCancelled);
    EXPECT_GE(std::chrono::steady_clock::now() - asked, DecodeCores::claimPatience);
    EXPECT_EQ(unclaimed->threads(), 1);

    int queuedThreads = 0;
    int claimableBeside = 0;  // while the queued decode runs
    std::thread waiter([&] {
        const auto queued = cores.acquire(notCancelled);
        queuedThreads = queued->threads();
        claimableBeside = folder.claims()->claim(2).count();
    });
    std::this_thread::sleep_for(DecodeCores::claimPatience + std::chrono::milliseconds(100));
    unclaimed.reset();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    otherCall.reset();
    waiter.join();
    EXPECT_EQ(queuedThreads, 1);
    // It waited and claimed its core, rather than taking one unclaimed at once.
    EXPECT_EQ(claimableBeside, 1);
}

}  // namespace
}  // namespace transcriber
