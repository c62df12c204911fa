#include "base/MachineLoad.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace transcriber {
namespace {

// Long enough to average out a compiler starting or a short burst of another process.
constexpr auto refreshEvery = std::chrono::seconds(1);

// Fields of a thread's /proc stat line, counted from its state, the first after the name.
constexpr std::size_t userField = 11, systemField = 12, niceField = 16;

double ownNicedTicksNow() {
    double ticks = 0;
    std::error_code error;
    for (std::filesystem::directory_iterator task("/proc/self/task", error), end;
         !error && task != end; task.increment(error)) {
        std::ifstream stat(task->path() / "stat");
        std::string line;
        // The name may hold blanks and parentheses; the fields start after its closing one.
        const auto nameEnd = std::getline(stat, line) ? line.rfind(')') : std::string::npos;
        if (nameEnd == std::string::npos) {
            continue;
        }
        std::istringstream fields(line.substr(nameEnd + 1));
        std::string state;
        std::array<long long, niceField + 1> values{};
        fields >> state;
        for (std::size_t field = 1; field <= niceField; ++field) {
            fields >> values[field];
        }
        if (fields && values[niceField] > 0) {
            ticks += static_cast<double>(values[userField] + values[systemField]);
        }
    }
    return ticks;
}

double ownTicksNow(double ticksPerSecond) {
    timespec time{};
    if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &time) != 0) {
        return 0;
    }
    return (static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) / 1e9) *
           ticksPerSecond;
}

}  // namespace

int coresBusyElsewhere(const CpuTimes& earlier, const CpuTimes& later) {
    const double total = later.machineTotalTicks - earlier.machineTotalTicks;
    if (total <= 0 || later.processors <= 0) {
        return 0;
    }
    const double machineNiced = later.machineNicedTicks - earlier.machineNicedTicks;
    const double machineCompeting =
        (later.machineBusyTicks - earlier.machineBusyTicks) - machineNiced;
    // Our threads' ticks are measured, the machine's columns sampled at its timer ticks: of our
    // niced time, only what the machine put in its niced column comes off our share. A niced
    // thread of ours that ended between the readings takes its ticks out of the sum.
    const double ownNiced =
        std::clamp(later.ownNicedTicks - earlier.ownNicedTicks, 0.0, std::max(0.0, machineNiced));
    const double ownCompeting = (later.ownTicks - earlier.ownTicks) - ownNiced;
    const double othersBusy = machineCompeting - ownCompeting;
    const double cores = later.processors * std::max(0.0, othersBusy) / total;
    return std::clamp(static_cast<int>(std::lround(cores)), 0, later.processors);
}

std::optional<CpuTimes> readCpuTimes() {
    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    std::ifstream stat("/proc/stat");
    if (ticksPerSecond <= 0 || !stat) {
        return std::nullopt;
    }
    CpuTimes times;
    std::string line;
    bool sawTotal = false;
    while (std::getline(stat, line)) {
        if (!line.starts_with("cpu")) {
            break;
        }
        if (line.starts_with("cpu ")) {
            // user nice system idle iowait irq softirq steal (guest time is inside user already)
            std::istringstream fields(line.substr(4));
            double user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0,
                   steal = 0;
            if (!(fields >> user >> nice >> system >> idle >> iowait >> irq >> softirq)) {
                break;
            }
            fields >> steal;
            times.machineBusyTicks = user + nice + system + irq + softirq + steal;
            times.machineNicedTicks = nice;
            times.machineTotalTicks = times.machineBusyTicks + idle + iowait;
            sawTotal = true;
        } else {
            ++times.processors;
        }
    }
    if (!sawTotal || times.processors == 0) {
        return std::nullopt;
    }
    times.ownTicks = ownTicksNow(static_cast<double>(ticksPerSecond));
    times.ownNicedTicks = ownNicedTicksNow();
    std::ifstream("/proc/loadavg") >> times.loadAverage;
    return times;
}

int machineProcessors() { return static_cast<int>(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN))); }

int usableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        return std::max(1, CPU_COUNT(&set));
    }
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

OtherLoad::OtherLoad(Reader reader)
    : reader_(std::move(reader)),
      reference_(reader_()),
      referenceTaken_(std::chrono::steady_clock::now()) {
    if (reference_) {
        coresBusy_ = std::clamp(static_cast<int>(std::lround(reference_->loadAverage)), 0,
                                reference_->processors);
    }
}

int OtherLoad::coresBusy() {
    const auto now = std::chrono::steady_clock::now();
    if (now - referenceTaken_ < refreshEvery) {
        return coresBusy_;
    }
    const std::optional<CpuTimes> reading = reader_();
    if (reference_ && reading) {
        coresBusy_ = coresBusyElsewhere(*reference_, *reading);
    }
    reference_ = reading;
    referenceTaken_ = now;
    return coresBusy_;
}

}  // namespace transcriber
