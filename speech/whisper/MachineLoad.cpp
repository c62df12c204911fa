#include "speech/whisper/MachineLoad.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace transcriber {
namespace {

// Long enough to average out a compiler starting or a short burst of another process.
constexpr auto refreshEvery = std::chrono::seconds(1);

double ownTicksNow(double ticksPerSecond) {
    timespec time{};
    if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &time) != 0) return 0;
    return (static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) / 1e9) *
           ticksPerSecond;
}

}  // namespace

int coresBusyElsewhere(const CpuTimes& earlier, const CpuTimes& later) {
    const double total = later.machineTotalTicks - earlier.machineTotalTicks;
    if (total <= 0 || later.processors <= 0) return 0;
    const double othersBusy =
        (later.machineBusyTicks - earlier.machineBusyTicks) - (later.ownTicks - earlier.ownTicks);
    const double cores = later.processors * std::max(0.0, othersBusy) / total;
    return std::clamp(static_cast<int>(std::lround(cores)), 0, later.processors);
}

std::optional<CpuTimes> readCpuTimes() {
    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    std::ifstream stat("/proc/stat");
    if (ticksPerSecond <= 0 || !stat) return std::nullopt;
    CpuTimes times;
    std::string line;
    bool sawTotal = false;
    while (std::getline(stat, line)) {
        if (!line.starts_with("cpu")) break;
        if (line.starts_with("cpu ")) {
            // user nice system idle iowait irq softirq steal (guest time is inside user already)
            std::istringstream fields(line.substr(4));
            double user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0,
                   steal = 0;
            if (!(fields >> user >> nice >> system >> idle >> iowait >> irq >> softirq)) break;
            fields >> steal;
            times.machineBusyTicks = user + nice + system + irq + softirq + steal;
            times.machineTotalTicks = times.machineBusyTicks + idle + iowait;
            sawTotal = true;
        } else {
            ++times.processors;
        }
    }
    if (!sawTotal || times.processors == 0) return std::nullopt;
    times.ownTicks = ownTicksNow(static_cast<double>(ticksPerSecond));
    std::ifstream("/proc/loadavg") >> times.loadAverage;
    return times;
}

int usableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) return std::max(1, CPU_COUNT(&set));
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

OtherLoad::OtherLoad(Reader reader)
    : reader_(std::move(reader)),
      reference_(reader_()),
      referenceTaken_(std::chrono::steady_clock::now()) {
    if (reference_)
        coresBusy_ = std::clamp(static_cast<int>(std::lround(reference_->loadAverage)), 0,
                                reference_->processors);
}

int OtherLoad::coresBusy() {
    const auto now = std::chrono::steady_clock::now();
    if (now - referenceTaken_ < refreshEvery) return coresBusy_;
    const std::optional<CpuTimes> reading = reader_();
    if (reference_ && reading) coresBusy_ = coresBusyElsewhere(*reference_, *reading);
    reference_ = reading;
    referenceTaken_ = now;
    return coresBusy_;
}

}  // namespace transcriber
