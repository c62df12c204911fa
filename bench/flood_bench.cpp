// Writes a flood of audio frames into a tool as fast as it takes them and prints the child's peak
// memory: with back-pressure, memory stays flat however much the host writes and however slowly
// recognition runs. The payload is random 16-bit noise at 48 kHz, both sides in turn, one second
// per frame, then an end frame; the tool's lines are read and counted as a host would.
//
// Usage: flood_bench TOOL [MiB, default 1024]  (the environment is passed on, so the model paths
// of transcriber-tool-engine-test can be given there)
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>

#include "base/WholeWrites.h"
#include "tests/tool/ToolProcess.h"

extern char** environ;

namespace {

using transcriber::writeAll;
using transcriber::testing::frame;

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: flood_bench TOOL [MiB]\n");
        return 2;
    }
    const double mebibytes = argc > 2 ? std::atof(argv[2]) : 1024;
    const auto total = static_cast<std::uint64_t>(mebibytes * 1024 * 1024);
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) {
        return 2;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char* childArgv[] = {argv[1], const_cast<char*>("--rate"), const_cast<char*>("48000"), nullptr};
    pid_t pid = -1;
    if (::posix_spawn(&pid, argv[1], &actions, nullptr, childArgv, environ) != 0) {
        return 2;
    }
    ::close(in[0]);
    ::close(out[1]);

    std::size_t lines = 0;
    std::string last;
    std::thread reader([&] {
        std::string line;
        char buffer[65536];
        for (ssize_t got; (got = ::read(out[0], buffer, sizeof buffer)) > 0;) {
            for (ssize_t i = 0; i < got; ++i) {
                if (buffer[i] == '\n') {
                    ++lines;
                    last = line;
                    line.clear();
                } else {
                    line.push_back(buffer[i]);
                }
            }
        }
    });

    std::mt19937 random(1);
    std::string second(96000, '\0');
    const auto start = std::chrono::steady_clock::now();
    std::uint64_t written = 0;
    for (int turn = 0; written < total; ++turn) {
        for (char& byte : second) {
            byte = static_cast<char>(random());
        }
        if (!writeAll(in[1], frame(turn % 2 == 0 ? 'L' : 'R', second))) {
            break;
        }
        written += second.size() + 5;
    }
    const double writing =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    writeAll(in[1], frame('E', "{}"));
    ::close(in[1]);
    reader.join();
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("written %.1f MiB in %.1f s, call ended after %.1f s, exit %d, %zu lines\n",
                static_cast<double>(written) / 1048576, writing, wall,
                WIFEXITED(status) ? WEXITSTATUS(status) : -1, lines);
    std::printf("peak memory of the tool: %.1f MiB\n", static_cast<double>(usage.ru_maxrss) / 1024);
    std::printf("last line: %.200s\n", last.c_str());
    return 0;
}
