/*
 * Checks how processor time spent by other processes becomes a count of busy cores. The table
 * feeds pairs of made-up readings to coresBusyElsewhere, so its results don't depend on the host.
 * Two tests then read the real machine through readCpuTimes, one of them with a niced thread
 * burning a set amount of processor time between two readings. The last drives OtherLoad from a
 * scripted reader and counts the readings it takes.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>
#include <vector>

#include "base/MachineLoad.h"

namespace transcriber {
namespace {

// A reading on two processors, 100 ticks each after `start` below: 200 ticks in all.
CpuTimes after(double busy, double own, double machineNiced = 0, double ownNiced = 0) {
    return {.machineBusyTicks = busy,
            .machineTotalTicks = 5200,
            .processors = 2,
            .ownTicks = own,
            .machineNicedTicks = machineNiced,
            .ownNicedTicks = ownNiced};
}

TEST(MachineLoad, CoresBusyElsewhereCountOnlyOtherProcessesInWholeCores) {
    struct Case {
        const char* what;
        CpuTimes earlier;
        CpuTimes later;
        int expected;
    };
    // One core is worth 100 ticks here: 200 split over two processors. In "one other beside our
    // own" busy time grows by 250 and ours by 150, and the 100 left make one core. In the last
    // case our niced count falls from 50 to 0, which must not pass for niced time of others: 200
    // busy less 100 of our own is still one core.
    const CpuTimes start{1000, 5000, 2, 300};
    for (const Case& c : std::vector<Case>{
             {"idle machine", start, after(1000, 300), 0},
             {"only our own work", start, after(1200, 500), 0},
             {"one other busy process", start, after(1100, 300), 1},
             {"one other beside our own", start, after(1250, 450), 1},
             {"two others", start, after(1200, 300), 2},
             {"a quarter core rounds down", start, after(1025, 300), 0},
             {"three quarters round up", start, after(1075, 300), 1},
             {"own time counted late never goes below 0", start, after(1000, 400), 0},
             {"no time passed", start, start, 0},
             {"no processors", start, {1100, 5200, 0, 300}, 0},
             {"another process at a lowered priority gives way to ours", start,
              after(1200, 300, 200), 0},
             {"our own working ahead at a lowered priority", start, after(1100, 400, 100, 100), 0},
             {"one other beside our working ahead", start, after(1200, 400, 100, 100), 1},
             {"the machine's sampled niced column holds less of ours than we measured", start,
              after(1100, 400, 40, 100), 0},
             {"a niced thread of ours that ended takes no other work along",
              {.machineBusyTicks = 1000,
              .machineTotalTicks = 5000,
              .processors = 2,
              .ownTicks = 300,
              .ownNicedTicks = 50},
              after(1200, 400),
              1},
         }) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(coresBusyElsewhere(c.earlier, c.later), c.expected);
    }
}

TEST(MachineLoad, ThisMachineCanBeRead) {
    const auto times = readCpuTimes();
    ASSERT_TRUE(times.has_value());
    EXPECT_GE(times->processors, 1);
    EXPECT_GT(times->machineTotalTicks, times->machineBusyTicks);
    EXPECT_GE(times->machineBusyTicks, 0);
    EXPECT_GE(times->loadAverage, 0);
    EXPECT_GE(usableCores(), 1);
    EXPECT_LE(usableCores(), times->processors);
}

// Working ahead runs at nice 19; its time must be told apart from the decodes' own.
TEST(MachineLoad, OurOwnTimeAtALoweredPriorityIsCountedApart) {
    const auto before = readCpuTimes();
    ASSERT_TRUE(before.has_value());
    std::atomic<bool> spun = false, done = false;
    constexpr double spinSeconds = 0.3;
    std::thread niced([&] {
        // On Linux a nice value belongs to a single thread, so passing the thread id leaves the
        // test's main thread at its own priority.
        setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 10);
        timespec time{};
        // The loop watches the thread's own CPU clock, not wall time, so a busy machine only makes
        // it take longer.
        do {
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
        } while (static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) / 1e9 <
                 spinSeconds);
        spun = true;
        while (!done) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    while (!spun) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The niced thread is still alive for this reading. It is joined before the ASSERT below,
    // which returns on failure: destroying a joinable std::thread would terminate the process.
    const auto after = readCpuTimes();
    done = true;
    niced.join();
    ASSERT_TRUE(after.has_value());
    const double ticksPerSecond = static_cast<double>(sysconf(_SC_CLK_TCK));
    const double nicedTicks = after->ownNicedTicks - before->ownNicedTicks;
    // At 100 ticks per second, 0.3 s is 30 ticks, of which at least 15 must show up as niced.
    EXPECT_GE(nicedTicks, 0.5 * spinSeconds * ticksPerSecond);
    EXPECT_LE(nicedTicks, after->ownTicks - before->ownTicks + 1);
}

TEST(MachineLoad, OtherLoadReportsTheLoadAverageFirstThenTheLastSecondsLoad) {
    std::vector<CpuTimes> readings{{0, 0, 2, 0, 7.5}, {100, 200, 2, 0, 7.5}};
    std::size_t read = 0;
    // A third reading would make at() throw. The load average of 7.5 must come out as 2, the
    // number of processors; afterwards 100 busy ticks of 200 on two processors make 1.
    OtherLoad load([&]() -> std::optional<CpuTimes> { return readings.at(read++); });
    EXPECT_EQ(load.coresBusy(), 2);  // under a second since construction: the load average
    EXPECT_EQ(read, 1U);
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    EXPECT_EQ(load.coresBusy(), 1);
    EXPECT_EQ(read, 2U);
    EXPECT_EQ(load.coresBusy(), 1);  // the estimate stands until the next second has passed
    EXPECT_EQ(read, 2U);
}

}  // namespace
}  // namespace transcriber
