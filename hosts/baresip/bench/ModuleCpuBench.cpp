// The module's own CPU per call: a loopback call of `seconds` (default 60) with opus at 48 kHz
// (the highest rate, stereo) through the simulated tool, measured in the host baresip process.
// Prints the CPU time of the module's writer and reader threads (since they started, from
// /proc/…/schedstat), and the host's whole CPU time
// with the module and, in a second identical call, without it (the difference includes the
// audio callbacks' copying, and the noise of everything else on the machine).
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "hosts/baresip/tests/BaresipInstance.h"
#include "hosts/baresip/tests/CallAudio.h"

namespace fs = std::filesystem;
using namespace loopback;

namespace {

double ticksToSeconds(unsigned long long ticks) {
    return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// utime + stime of a /proc stat line, in seconds.
double cpuOfStat(const std::string& stat) {
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    unsigned long long utime = 0;
    unsigned long long stime = 0;
    for (int index = 3; fields >> field; ++index) {
        if (index == 14) {
            utime = std::stoull(field);
        }
        if (index == 15) {
            stime = std::stoull(field);
            break;
        }
    }
    return ticksToSeconds(utime + stime);
}

std::string firstLine(const fs::path& path) {
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

struct Figures {
    double process = 0;
    double moduleThreads = 0;  // from schedstat: nanoseconds on a CPU
    int threads = 0;
};

Figures measure(pid_t pid) {
    Figures figures;
    const fs::path process = "/proc/" + std::to_string(pid);
    figures.process = cpuOfStat(firstLine(process / "stat"));
    for (const auto& task : fs::directory_iterator(process / "task")) {
        if (firstLine(task.path() / "comm").rfind("transcribe-", 0) == 0) {
            figures.moduleThreads += std::stod(firstLine(task.path() / "schedstat")) / 1e9;
            ++figures.threads;
        }
    }
    return figures;
}

Figures call(const fs::path& folder, double seconds, bool withModule) {
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::ofstream(folder / "scenario.json") << "{}";
    InstanceSetup hostSetup{"host",
                            folder / "host",
                            folder / "local.wav",
                            "opus/48000/2",
                            {},
                            {},
                            {},
                            {{"TRANSCRIBER_SCENARIO", (folder / "scenario.json").string()}}};
    if (withModule) {
        hostSetup.ownModules["transcribe.so"] = TRANSCRIBE_MODULE;
        hostSetup.settings = {{"transcribe_tool", SIMULATED_TOOL},
                              {"transcribe_dir", (folder / "calls").string()}};
    }
    synthesise("Guten Tag, ich rufe wegen der Rechnung an.", 0.5, seconds + 5,
               folder / "local.wav");
    fs::copy_file(folder / "local.wav", folder / "remote.wav");
    BaresipInstance host(hostSetup);
    BaresipInstance peer(InstanceSetup{
        "peer", folder / "peer", folder / "remote.wav", "opus/48000/2", {}, {}, {}, {}});
    peer.command("/dial " + host.uri());
    if (!host.waitForLog("Call established", std::chrono::seconds(10))) {
        std::fprintf(stderr, "the call was not established\n");
        std::exit(1);
    }
    const Figures before = measure(host.pid());
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const Figures after = measure(host.pid());
    peer.command("/hangup");
    if (withModule) {
        host.waitForLog("transcriber exit status", std::chrono::seconds(20));
    }
    return Figures{after.process - before.process, after.moduleThreads, after.threads};
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 60.0;
    if (baresipExecutable().empty()) {
        std::printf("baresip is not installed\n");
        return 0;
    }
    const fs::path folder = fs::temp_directory_path() / "baresip-module-cpu-bench";
    const Figures with = call(folder / "with", seconds, true);
    const Figures without = call(folder / "without", seconds, false);
    double load[3] = {};
    getloadavg(load, 3);
    std::printf("call of %.0f s, opus 48 kHz stereo, host baresip process:\n", seconds);
    std::printf("  module threads (%d: writer, reader): %.4f s CPU = %.4f %% of one core\n",
                with.threads, with.moduleThreads, 100.0 * with.moduleThreads / seconds);
    std::printf("  whole process with the module:     %.3f s CPU = %.3f %% of one core\n",
                with.process, 100.0 * with.process / seconds);
    std::printf("  whole process without the module:  %.3f s CPU = %.3f %% of one core\n",
                without.process, 100.0 * without.process / seconds);
    std::printf("  difference:                        %.3f %% of one core\n",
                100.0 * (with.process - without.process) / seconds);
    std::printf("  machine load average during the run: %.2f\n", load[0]);
    fs::remove_all(folder);
    return 0;
}
