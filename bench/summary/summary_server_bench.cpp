// Memory and time of 1, 2 and 4 summaries that start at once, made by one local llama.cpp engine
// per call (as every call's tool does) against one shared llama-server with four slots, the same
// model and the same thread count. Each summary runs in a process of its own, as each call's tool
// would; the time is from the common start (the end of the calls) to each summary's end, the
// local engine's model load included, the server's load not (it is up before the calls end).
// Memory is the largest sum, over all these processes and the server, of their proportional set
// size (shared pages of the mapped model counted once), sampled every 100 ms. The server reads
// the model without mapping it (--no-mmap), as a server that repacks its weights should: mapped,
// the file's pages stay resident beside the repacked copy. Its four slots hold 4,096 tokens each.
//   summary_server_bench [--model FILE] [--threads N] [--calls N[,N...]] [--longest-text N]
//                        [--longest-list N] [--minutes M] [--slot-context N]
//                        [--only local|server]
// Without --model the random model of the default model's shape (Qwen3-4B, Q4_K_M mix) is
// generated once into bench-models/ (about 2.5 GB). The call is the first M minutes (default 3:
// one chunk, one request) of the made-up ten-minute call. A random model fills every text and list
// to the grammar's bounds; small bounds keep its answers as short as a real model's.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/BusyProcesses.h"
#include "bench/summary/BenchLanguageModel.h"
#include "bench/summary/TenMinuteCall.h"
#include "engines/llama-model/LlamaModelWriter.h"
#include "summary/CallSummarizer.h"
#include "summary/llama/LlamaSummaryEngine.h"
#include "summary/llama/RequestResolution.h"
#include "summary/server/ServerSummaryEngine.h"
#include "tests/server/LlamaServerProcess.h"

namespace transcriber {
namespace {

using Clock = std::chrono::steady_clock;

// The proportional set size of a process in kB; 0 once it is gone.
long pssKilobytes(pid_t pid) {
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string line;
    while (std::getline(rollup, line)) {
        if (line.starts_with("Pss:")) {
            return std::stol(line.substr(4));
        }
    }
    return 0;
}

// Samples the summed PSS of a changing set of processes and keeps its largest value.
class MemorySampler {
  public:
    MemorySampler() : thread_([this] { run(); }) {}
    ~MemorySampler() {
        stop_ = true;
        thread_.join();
    }
    void watch(pid_t pid) {
        const std::lock_guard lock(mutex_);
        pids_.push_back(pid);
    }
    double peakMegabytes() const { return static_cast<double>(peak_.load()) / 1024.0; }

  private:
    void run() {
        while (!stop_) {
            long sum = 0;
            {
                const std::lock_guard lock(mutex_);
                for (const pid_t pid : pids_) {
                    sum += pssKilobytes(pid);
                }
            }
            if (sum > peak_) {
                peak_ = sum;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    std::mutex mutex_;
    std::vector<pid_t> pids_;
    std::atomic<long> peak_ = 0;
    std::atomic<bool> stop_ = false;
    std::thread thread_;
};

struct Round {
    std::vector<double> seconds;  // per call, from the common start to its end
    int failed = 0;
    double peakMegabytes = 0;
};

// Runs `calls` summaries at once, each in a child process made by `summarize`, which returns
// whether the summary came.
template <class Summarize>
Round runRound(int calls, MemorySampler& sampler, Summarize summarize) {
    Round round;
    const auto start = Clock::now();
    std::map<pid_t, int> children;
    for (int call = 0; call < calls; ++call) {
        const pid_t child = ::fork();
        if (child == 0) {
            ::_exit(summarize() ? 0 : 1);
        }
        children[child] = call;
        sampler.watch(child);
    }
    round.seconds.resize(static_cast<std::size_t>(calls));
    auto nextReport = start + std::chrono::minutes(1);
    for (std::size_t done = 0; done < children.size();) {
        int status = 0;
        const pid_t child = ::waitpid(-1, &status, WNOHANG);
        if (child <= 0) {
            // A round can take long on a busy machine: what it used so far, every minute.
            if (Clock::now() > nextReport) {
                std::printf("  ... %.0f s: peak memory so far %.0f MB  [load %s]\n",
                            std::chrono::duration<double>(Clock::now() - start).count(),
                            sampler.peakMegabytes(), loadAverage().c_str());
                nextReport += std::chrono::minutes(1);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            continue;
        }
        ++done;
        round.seconds[static_cast<std::size_t>(children[child])] =
            std::chrono::duration<double>(Clock::now() - start).count();
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            ++round.failed;
        }
    }
    return round;
}

void print(const char* what, int calls, const Round& round, const std::string& loadBefore) {
    double longest = 0, sum = 0;
    for (const double s : round.seconds) {
        longest = std::max(longest, s);
        sum += s;
    }
    std::printf(
        "%-6s %d call(s): peak memory %7.0f MB, done after mean %6.1f s, last %6.1f s%s"
        "  [load before %s, after %s]\n",
        what, calls, round.peakMegabytes, sum / static_cast<double>(calls), longest,
        round.failed > 0 ? " (FAILED)" : "", loadBefore.c_str(), loadAverage().c_str());
}

}  // namespace
}  // namespace transcriber

int main(int argc, char** argv) {
    using namespace transcriber;
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::optional<std::filesystem::path> model;
    std::vector<int> callCounts{1, 2, 4};
    double minutes = 3;
    // Each slot holds one request: the largest the summarizer makes (a 6,000-character chunk,
    // the instructions and schema, an answer of up to 1,024 tokens) fits into 4,096 tokens. The
    // server allocates every slot's key-value cache at start (Qwen3-4B: 144 KiB a token), so
    // 8,192 tokens a slot, the local engine's upper bound, would cost 2.4 GB more.
    int slotContext = 4096;
    std::string only;
    LlamaSettings settings;
    settings.workAhead = false;
    settings.longestText = 80;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--model" && i + 1 < argc) {
            model = argv[++i];
        } else if (argument == "--threads" && i + 1 < argc) {
            settings.threads = std::stoi(argv[++i]);
        } else if (argument == "--longest-text" && i + 1 < argc) {
            settings.longestText = std::stoi(argv[++i]);
        } else if (argument == "--longest-list" && i + 1 < argc) {
            settings.longestList = std::stoi(argv[++i]);
        } else if (argument == "--slot-context" && i + 1 < argc) {
            slotContext = std::stoi(argv[++i]);
        } else if (argument == "--only" && i + 1 < argc) {
            only = argv[++i];
        } else if (argument == "--minutes" && i + 1 < argc) {
            minutes = std::stod(argv[++i]);
        } else if (argument == "--calls" && i + 1 < argc) {
            callCounts.clear();
            std::stringstream list(argv[++i]);
            std::string count;
            while (std::getline(list, count, ',')) {
                callCounts.push_back(std::stoi(count));
            }
        } else {
            std::fprintf(stderr,
                         "usage: summary_server_bench [--model FILE] [--threads N] "
                         "[--calls N[,N...]] [--longest-text N] [--longest-list N] "
                         "[--minutes M] [--slot-context N] [--only local|server]\n");
            return 2;
        }
    }
    const auto modelFile = model ? *model : defaultBenchModel();
    std::vector<TranscriptSegment> segments;
    for (const auto& segment : tenMinuteCall()) {
        if (segment.end <= minutes * 60) {
            segments.push_back(segment);
        }
    }
    settings.threads = requestThreads(settings);
    std::printf("model %s; call: %zu phrases, %zu bytes; %d threads per engine; %u cores\n",
                modelFile.c_str(), segments.size(), TranscriptSegment::plainText(segments).size(),
                settings.threads, std::thread::hardware_concurrency());

    for (const int calls : callCounts) {
        if (only != "server") {
            const std::string load = loadAverage();
            MemorySampler sampler;
            auto round = runRound(calls, sampler, [&] {
                LlamaSummaryEngine engine(modelFile, settings);
                CallSummarizer::summarize(engine, segments);
                return true;
            });
            round.peakMegabytes = sampler.peakMegabytes();
            print("local", calls, round, load);
        }
        if (only != "local") {
            const auto log = std::filesystem::temp_directory_path() / "summary-server-bench.log";
            LlamaServerProcess::Options options;
            options.parallel = 4;
            options.slotContext = slotContext;
            options.threads = settings.threads;
            options.startTimeout = std::chrono::minutes(15);
            options.mapModel = false;
            LlamaServerProcess server(TRANSCRIBER_LLAMA_SERVER, modelFile, log, options);
            SummaryServerSettings address;
            address.url = server.url();
            const std::string load = loadAverage();
            MemorySampler sampler;
            sampler.watch(server.pid());
            auto round = runRound(calls, sampler, [&] {
                ServerSummaryEngine engine(address, settings);
                try {
                    CallSummarizer::summarize(engine, segments);
                    return true;
                } catch (const std::exception& error) {
                    std::printf("  server summary failed: %s\n", error.what());
                    return false;
                }
            });
            round.peakMegabytes = sampler.peakMegabytes();
            print("server", calls, round, load);
        }
    }
    return 0;
}
