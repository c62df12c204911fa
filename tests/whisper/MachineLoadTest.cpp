#include <gtest/gtest.h>

#include <chrono>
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
