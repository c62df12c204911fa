#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace transcriber {

// Processes that keep one core busy each until the object goes, as other programs on a shared
// machine would; they write nothing and share nothing with what is measured. Benchmarks' main
// threads.
class BusyProcesses {
  public:
    explicit BusyProcesses(int count);
    ~BusyProcesses();
    BusyProcesses(const BusyProcesses&) = delete;
    BusyProcesses& operator=(const BusyProcesses&) = delete;

  private:
    std::vector<pid_t> children_;
};

// The machine's load averages over 1, 5 and 15 minutes, as /proc/loadavg gives them: printed
// beside every figure, which means little when other programs kept the machine busy.
std::string loadAverage();

}  // namespace transcriber
