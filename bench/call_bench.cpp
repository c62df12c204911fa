// Pipes a one-hour two-sided call through transcriber-tool-simulated as fast as the tool takes it
// and prints the child's wall time, CPU time and peak memory. The simulated platform does no
// recognition, so the CPU time is the tool's own work: frame reading, metering, resampling,
// queueing, result lines, merge, echo filter and the (simulated) summary requests.
//
// Usage: call_bench [seconds of call, default 3600]; TRANSCRIBER_WORK_AHEAD=off times the same
// call without working ahead on the summary.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "base/WholeWrites.h"

namespace {

using transcriber::writeAll;

constexpr double rate = 48000.0;
constexpr std::size_t frameSamples = 960;  // 20 ms at 48 kHz

// One phrase per side every ten seconds, delivered as the audio arrives, so the live result
// path and the end-of-call stages carry a realistic load.
nlohmann::json scenario(int seconds) {
    nlohmann::json local = nlohmann::json::array();
    nlohmann::json remote = nlohmann::json::array();
    for (int at = 5; at + 3 < seconds; at += 10) {
        const double start = at;
        local.push_back({{"text", "Ich möchte gern wissen, wann die Lieferung kommt, Satz " +
                                      std::to_string(at)},
                         {"start", start},
                         {"end", start + 2.5},
                         {"afterAudio", start + 3.0}});
        remote.push_back(
            {{"text", "Die Lieferung kommt am Dienstag gegen zehn Uhr, Satz " + std::to_string(at)},
             {"start", start + 3.0},
             {"end", start + 5.0},
             {"afterAudio", start + 5.5}});
    }
    return {{"speech", {{"local", {{"results", local}}}, {"remote", {{"results", remote}}}}}};
}

// Speech-like synthetic signal: a voiced tone whose loudness rises and falls a few times a second.
std::vector<std::int16_t> syntheticSide(double pitch, double seconds) {
    std::vector<std::int16_t> samples(static_cast<std::size_t>(seconds * rate));
    for (std::size_t index = 0; index < samples.size(); ++index) {
        const double time = static_cast<double>(index) / rate;
        const double envelope = 0.5 + 0.5 * std::sin(2.0 * std::numbers::pi * 3.0 * time);
        samples[index] = static_cast<std::int16_t>(6000.0 * envelope *
                                                   std::sin(2.0 * std::numbers::pi * pitch * time));
    }
    return samples;
}

void appendFrame(std::string& out, char kind, const std::int16_t* samples, std::size_t count) {
    const auto length = static_cast<std::uint32_t>(count * 2);
    out.push_back(kind);
    for (unsigned shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<char>((length >> shift) & 0xFFU));
    }
    out.append(reinterpret_cast<const char*>(samples), count * 2);
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 3600;
    const std::string scenarioPath =
        "/tmp/call_bench_scenario_" + std::to_string(::getpid()) + ".json";
    std::ofstream(scenarioPath) << scenario(seconds).dump();

    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
        std::perror("pipe");
        return 1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::string tool = TRANSCRIBER_TOOL_SIMULATED;
    std::string variable = "TRANSCRIBER_SCENARIO=" + scenarioPath;
    // Passed on, so that the same call can be timed without working ahead ("off").
    const char* workAhead = std::getenv("TRANSCRIBER_WORK_AHEAD");
    std::string workAheadVariable =
        std::string("TRANSCRIBER_WORK_AHEAD=") + (workAhead != nullptr ? workAhead : "on");
    char* childArguments[] = {tool.data(), nullptr};
    char* childEnvironment[] = {variable.data(), workAheadVariable.data(), nullptr};
    const auto startedAt = std::chrono::steady_clock::now();
    pid_t child = 0;
    if (::posix_spawn(&child, tool.c_str(), &actions, nullptr, childArguments, childEnvironment) !=
        0) {
        std::perror("posix_spawn");
        return 1;
    }
    ::close(in[0]);
    ::close(out[1]);

    std::size_t lines = 0;
    std::string lastLine;
    std::thread reader([&] {
        std::string pending;
        char buffer[65536];
        ssize_t read;
        while ((read = ::read(out[0], buffer, sizeof buffer)) > 0) {
            pending.append(buffer, static_cast<std::size_t>(read));
            std::size_t feed;
            while ((feed = pending.find('\n')) != std::string::npos) {
                lastLine = pending.substr(0, feed);
                pending.erase(0, feed + 1);
                ++lines;
            }
        }
    });

    // Ten seconds of each side, cycled: 20 ms frames alternating local and remote.
    const auto local = syntheticSide(180.0, 10.0);
    const auto remote = syntheticSide(220.0, 10.0);
    const std::size_t totalFrames = static_cast<std::size_t>(seconds) * 50;
    std::string batch;
    bool writing = true;
    for (std::size_t frame = 0; frame < totalFrames && writing; ++frame) {
        const std::size_t offset = (frame * frameSamples) % local.size();
        appendFrame(batch, 'L', local.data() + offset, frameSamples);
        appendFrame(batch, 'R', remote.data() + offset, frameSamples);
        if (batch.size() >= 64 * 1024) {
            writing = writeAll(in[1], batch);
            batch.clear();
        }
    }
    batch += std::string("E\x02\0\0\0{}", 7);  // end frame with an empty JSON object
    writeAll(in[1], batch);
    ::close(in[1]);

    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - startedAt).count();
    reader.join();
    ::close(out[0]);
    std::remove(scenarioPath.c_str());

    const auto toSeconds = [](const timeval& value) {
        return static_cast<double>(value.tv_sec) + static_cast<double>(value.tv_usec) / 1e6;
    };
    const double user = toSeconds(usage.ru_utime);
    const double system = toSeconds(usage.ru_stime);
    const auto done = nlohmann::json::parse(lastLine, nullptr, false);
    std::printf("call length          %d s of audio per side (48 kHz, 20 ms frames, %zu frames)\n",
                seconds, totalFrames * 2);
    std::printf("exit status          %d, %zu lines, last line type \"%s\", %zu segments\n",
                WIFEXITED(status) ? WEXITSTATUS(status) : -1, lines,
                done.is_object() ? done.value("type", "?").c_str() : "?",
                done.is_object() && done.contains("segments") ? done["segments"].size() : 0U);
    std::printf("working ahead        %s\n", workAhead != nullptr ? workAhead : "on");
    std::printf("wall time            %.2f s (%.0fx real time)\n", wall, seconds / wall);
    std::printf("CPU time of the tool %.2f s (user %.2f s, system %.2f s)\n", user + system, user,
                system);
    std::printf("CPU share of a core  %.4f %% at real time\n", 100.0 * (user + system) / seconds);
    std::printf("peak memory          %.1f MiB (ru_maxrss)\n",
                static_cast<double>(usage.ru_maxrss) / 1024.0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
