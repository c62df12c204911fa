#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>
#include <vector>

#include "speech/whisper/MachineLoad.h"

namespace transcriber {
namespace {

TEST(MachineLoad, CoresBusyElsewhereCountOnlyOtherProcessesInWholeCores) {
    struct Case {
        const char* what;
        CpuTimes earlier;
        CpuTimes later;
        int expected;
    };
    // Two processors, 100 ticks each passed: 200 ticks in all.
    const CpuTimes start{1000, 5000, 2, 300};
    for (const Case& c : std::vector<Case>{
             {"idle machine", start, {1000, 5200, 2, 300}, 0},
             {"only our own work", start, {1200, 5200, 2, 500}, 0},
             {"one other busy process", start, {1100, 5200, 2, 300}, 1},
             {"one other beside our own", start, {1250, 5200, 2, 450}, 1},
             {"two others", start, {1200, 5200, 2, 300}, 2},
             {"a quarter core rounds down", start, {1025, 5200, 2, 300}, 0},
             {"three quarters round up", start, {1075, 5200, 2, 300}, 1},
             {"own time counted late never goes below 0", start, {1000, 5200, 2, 400}, 0},
             {"no time passed", start, start, 0},
             {"no processors", start, {1100, 5200, 0, 300}, 0},
             {"another process at a lowered priority gives way to ours",
              start,
              {.machineBusyTicks = 1200,
              .machineTotalTicks = 5200,
              .processors = 2,
              .ownTicks = 300,
              .machineNicedTicks = 200},
              0},
             {"our own working ahead at a lowered priority",
              start,
              {.machineBusyTicks = 1100,
              .machineTotalTicks = 5200,
              .processors = 2,
              .ownTicks = 400,
              .machineNicedTicks = 100,
              .ownNicedTicks = 100},
              0},
             {"one other beside our working ahead",
              start,
              {.machineBusyTicks = 1200,
              .machineTotalTicks = 5200,
              .processors = 2,
              .ownTicks = 400,
              .machineNicedTicks = 100,
              .ownNicedTicks = 100},
              1},
             {"the machine's sampled niced column holds less of ours than we measured",
              start,
              {.machineBusyTicks = 1100,
              .machineTotalTicks = 5200,
              .processors = 2,
              .ownTicks = 400,
              .machineNicedTicks = 40,
              .ownNicedTicks = 100},
              0},
             {"a niced thread of ours that ended takes no other work along",
              {.machineBusyTicks = 1000,
              .machineTotalTicks = 5000,
              .processors = 2,
              .ownTicks = 300,
              .ownNicedTicks = 50},
              {.machineBusyTicks = 1200,
              .machineTotalTicks = 5200,
              .processors = 2,
              .ownTicks = 400},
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
        setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 10);
        timespec time{};
        do {
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
        } while (static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) / 1e9 <
                 spinSeconds);
        spun = true;
        while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    while (!spun) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const auto after = readCpuTimes();
    done = true;
    niced.join();
    ASSERT_TRUE(after.has_value());
    const double ticksPerSecond = static_cast<double>(sysconf(_SC_CLK_TCK));
    const double nicedTicks = after->ownNicedTicks - before->ownNicedTicks;
    EXPECT_GE(nicedTicks, 0.5 * spinSeconds * ticksPerSecond);
    EXPECT_LE(nicedTicks, after->ownTicks - before->ownTicks + 1);
}

TEST(MachineLoad, OtherLoadReportsTheLoadAverageFirstThenTheLastSecondsLoad) {
    std::vector<CpuTimes> readings{{0, 0, 2, 0, 7.5}, {100, 200, 2, 0, 7.5}};
    std::size_t read = 0;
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
