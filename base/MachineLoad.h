#pragma once

#include <chrono>
#include <functional>
#include <optional>

namespace transcriber {

// Processor time spent up to one moment: by the whole machine (idle excluded, in the kernel's
// ticks, summed over processors) out of all ticks that passed, and by this process alone.
struct CpuTimes {
    double machineBusyTicks = 0;
    double machineTotalTicks = 0;
    int processors = 0;
    double ownTicks = 0;
    // Runnable tasks of the whole machine over the last minute (the load average).
    double loadAverage = 0;
    // Of the busy ticks, those of threads at a lowered priority (nice above 0), ours included.
    double machineNicedTicks = 0;
    // Of our own ticks, those of our threads that now run at a lowered priority (working ahead);
    // a thread that has ended no longer counts.
    double ownNicedTicks = 0;
};

// Whole cores that other processes kept busy between two readings with work that competes with
// ours: the machine's busy time minus this process's own, spread over the time that passed,
// rounded to the nearest core. Our own decodes never count as other work, so a call does not
// shrink its own share. Work at a lowered priority does not count either: it gives way to
// recognition, as another call's working ahead (at nice 19) does, and a decode sharing a core with
// it lost far less than one on fewer cores.
int coresBusyElsewhere(const CpuTimes& earlier, const CpuTimes& later);

// The machine's reading now (Linux: /proc/stat and this process's CPU clock); nothing where it
// cannot be read. Any thread.
std::optional<CpuTimes> readCpuTimes();

// Processors of the whole machine that are online, at least 1.
int machineProcessors();

// Cores this process may run on (its CPU affinity, which a host may narrow), at least 1.
int usableCores();

// Other processes' load as it was over the last second or more, for DecodeCores, which calls it
// under its own lock. Reads the machine at most once a second. Until a second has passed since
// construction it reports the load average, whole cores up to the processors: a decode that
// starts at once must not take cores that other work holds.
class OtherLoad {
  public:
    using Reader = std::function<std::optional<CpuTimes>()>;
    explicit OtherLoad(Reader reader = readCpuTimes);

    int coresBusy();

  private:
    Reader reader_;
    std::optional<CpuTimes> reference_;
    std::chrono::steady_clock::time_point referenceTaken_;
    int coresBusy_ = 0;
};

}  // namespace transcriber
