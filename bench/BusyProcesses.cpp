/*
 * Forks children that spin until the destructor kills and reaps them, and reads load averages.
 */
#include "bench/BusyProcesses.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <fstream>

namespace transcriber {

BusyProcesses::BusyProcesses(int count) {
    for (int i = 0; i < count; ++i) {
        const pid_t child = fork();
        if (child == 0) {
            std::atomic<std::uint64_t> spin{0};
            for (;;) {
                spin.fetch_add(1, std::memory_order_relaxed);
            }
        }
        // The -1 of a failed fork must stay out: kill(-1, SIGKILL) would hit every process this
        // user may signal.
        if (child > 0) {
            children_.push_back(child);
        }
    }
}

BusyProcesses::~BusyProcesses() {
    for (pid_t child : children_) {
        kill(child, SIGKILL);
    }
    // Reaped only after all are killed, so none spins on during a wait.
    for (pid_t child : children_) {
        waitpid(child, nullptr, 0);
    }
}

std::string loadAverage() {
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

}  // namespace transcriber
