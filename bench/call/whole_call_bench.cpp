// whole_call_bench [--minutes 2,10] [--bounds realistic|default|both] [--speech-model FILE]
//                  [--summary-model FILE] [--modes both|ahead] [--openings stored|none]
//                  [--busy 0,1,2]
//
// A whole call from the host's view, through the tool's own main and driver on the real engines
// (transcriber-tool-engine-test, which differs from transcriber-tool only in taking its model
// files from the environment): both sides of a synthesised German call (espeak-ng) are fed in real
// time, 20 ms frames, then the end frame; the benchmark prints the time from the end frame to the
// done line and the delays of live recognition (speech -> interim result, end of utterance -> its
// last final result), and what each summary request cost (prompt tokens reused and evaluated,
// answer tokens, seconds; an answer made ahead was paid for during the call). Each call runs twice,
// with working ahead and without (TRANSCRIBER_WORK_AHEAD=off; `--modes ahead` leaves this run
// out), and with each answer bound setting asked for: "realistic" (texts of at most 100
// characters, lists of at most 3: a random model fills every bound, so its answers come out at
// about 150-250 tokens) and "default" (the platform's own bounds). Unless told otherwise it uses
// random-weight models of the default shapes in bench-models/ (whisper small q8_0, decoded with
// cut windows as the default recogniser is; Qwen3-4B Q4_K_M), written with make-whisper-model and
// make-llama-model (docs/language-model.md). As on a machine that has had a call before, the runs
// find the instruction opening already evaluated on disk (a 20-second call fills a fresh opening
// directory first); `--openings none` keeps none, as in the first call after an install.
// `--busy` lists how many other processes keep a core busy each during a call's runs (default
// 0): each count runs the call in both modes, and each run prints the load average it started
// under; a count beside 0 prints its end -> done against the run with none.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <numeric>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/BusyProcesses.h"
#include "bench/whisper/SynthesisedCall.h"
#include "tests/tool/ToolProcess.h"

namespace {

using namespace transcriber;
using transcriber::testing::ToolProcess;
using Clock = std::chrono::steady_clock;
constexpr std::size_t frameSamples = 320;  // 20 ms at 16 kHz

struct Bounds {
    const char* name;
    int longestText;  // 0: the platform's default
    int longestList;
};

struct Arrival {
    double wallSeconds;
    nlohmann::json line;
};

struct Outcome {
    bool ready = false;
    double endToDone = -1;
    std::vector<double> interimDelays;
    std::vector<double> finalDelays;
    std::vector<double> finalAudioTimes;  // when each utterance of finalDelays ended in the call
    std::string summaryStatus = "none";
    std::size_t summaryCharacters = 0;
    std::size_t transcriptCharacters = 0;
    std::size_t finalResults = 0;          // final result lines during the call
    std::size_t keptSegments = 0;          // segments of the done line
    std::size_t echoesRemoved = 0;         // as the done line reports
    std::vector<nlohmann::json> requests;  // the tool's request log, one object per request
};

std::vector<double> numberList(const std::string& text) {
    std::vector<double> result;
    std::stringstream stream(text);
    for (std::string item; std::getline(stream, item, ',');) {
        result.push_back(std::stod(item));
    }
    return result;
}

std::size_t summaryCharacters(const nlohmann::json& summary) {
    std::size_t count = 0;
    for (const auto& [key, value] : summary.items()) {
        if (value.is_string()) {
            count += value.get<std::string>().size();
        }
        if (value.is_array()) {
            for (const auto& item : value) {
                count += item.get<std::string>().size();
            }
        }
    }
    return count;
}

std::vector<nlohmann::json> requestLog(const std::filesystem::path& file) {
    std::vector<nlohmann::json> requests;
    std::ifstream stream(file);
    for (std::string line; std::getline(stream, line);) {
        auto request = nlohmann::json::parse(line, nullptr, false);
        if (request.is_object()) {
            requests.push_back(std::move(request));
        }
    }
    std::filesystem::remove(file);
    return requests;
}

Outcome runCall(const std::pair<SynthesisedSide, SynthesisedSide>& call,
                std::vector<std::string> environment) {
    Outcome outcome;
    const auto log = std::filesystem::temp_directory_path() /
                     ("whole_call_bench-requests-" + std::to_string(::getpid()) + ".jsonl");
    environment.push_back("TRANSCRIBER_TEST_REQUEST_LOG=" + log.string());
    ToolProcess tool(TRANSCRIBER_TOOL_ENGINE_TEST, {"--rate", "16000"}, environment);
    const auto ready = tool.readLine(std::chrono::minutes(5));
    if (!ready || nlohmann::json::parse(*ready, nullptr, false).value("type", "") != "ready") {
        std::printf("  the tool did not start: %s\n", ready ? ready->c_str() : "(no line)");
        return outcome;
    }
    outcome.ready = true;
    const auto& [local, remote] = call;
    const auto feedStart = Clock::now();
    const auto wall = [&] {
        return std::chrono::duration<double>(Clock::now() - feedStart).count();
    };
    std::vector<Arrival> arrivals;
    double doneAt = -1;
    std::thread reader([&] {
        while (auto line = tool.readLine(std::chrono::hours(1))) {
            auto json = nlohmann::json::parse(*line, nullptr, false);
            const double at = wall();
            if (!json.is_object()) {
                continue;
            }
            if (json.value("type", "") == "done") {
                doneAt = at;
                outcome.summaryStatus = json.value("summaryStatus", "");
                if (json.contains("summary")) {
                    outcome.summaryCharacters = summaryCharacters(json["summary"]);
                }
                for (const auto& segment : json["segments"]) {
                    outcome.transcriptCharacters += segment.value("text", "").size();
                }
                outcome.keptSegments = json["segments"].size();
                outcome.echoesRemoved = json.value("echoesRemoved", std::size_t{0});
                return;
            }
            if (json.value("type", "") == "result" && json.value("final", false)) {
                ++outcome.finalResults;
            }
            arrivals.push_back({at, std::move(json)});
        }
    });
    const auto samples = local.samples.size();
    for (std::size_t at = 0, n = 0; at < samples; at += frameSamples, ++n) {
        std::this_thread::sleep_until(feedStart + std::chrono::milliseconds(20 * n));
        tool.write(testing::frame('L', testing::pcmFromFloats(local.samples, at, frameSamples)) +
                   testing::frame('R', testing::pcmFromFloats(remote.samples, at, frameSamples)));
    }
    const double endAt = wall();
    tool.write(testing::frame('E', R"({"noticeSeconds":0})"));
    reader.join();
    tool.finish();
    if (doneAt >= 0) {
        outcome.endToDone = doneAt - endAt;
    }
    outcome.requests = requestLog(log);

    for (const auto& [side, name] : {std::pair{&local, "local"}, std::pair{&remote, "remote"}}) {
        for (const auto& arrival : arrivals) {
            const auto& line = arrival.line;
            if (line.value("type", "") == "result" && line.value("speaker", "") == name &&
                !line.value("final", true)) {
                outcome.interimDelays.push_back(arrival.wallSeconds - line.value("end", 0.0));
            }
        }
        for (const auto& spoken : side->spoken) {
            double last = -1;
            for (const auto& arrival : arrivals) {
                const auto& line = arrival.line;
                if (line.value("type", "") == "result" && line.value("speaker", "") == name &&
                    line.value("final", false) && line.value("end", 0.0) > spoken.start &&
                    line.value("start", 0.0) < spoken.end) {
                    last = arrival.wallSeconds;
                }
            }
            if (last >= 0) {
                outcome.finalDelays.push_back(last - spoken.end);
                outcome.finalAudioTimes.push_back(spoken.end);
            }
        }
    }
    return outcome;
}

void print(const char* mode, const Outcome& outcome) {
    std::printf(
        "  %s: end frame -> done line %.1f s; summary %s (%zu characters; transcript %zu)\n", mode,
        outcome.endToDone, outcome.summaryStatus.c_str(), outcome.summaryCharacters,
        outcome.transcriptCharacters);
    std::printf("    %zu final results, %zu segments kept, %zu removed as echoes\n",
                outcome.finalResults, outcome.keptSegments, outcome.echoesRemoved);
    printDelays("    speech -> interim result", outcome.interimDelays);
    printDelays("    end of utterance -> final result", outcome.finalDelays);
    // Where in the call the slowest finals came: working ahead's load and opening come first.
    std::vector<std::size_t> order(outcome.finalDelays.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    const std::size_t shown = std::min<std::size_t>(order.size(), 3);
    std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(shown),
                      order.end(), [&](std::size_t a, std::size_t b) {
                          return outcome.finalDelays[a] > outcome.finalDelays[b];
                      });
    std::printf("    slowest finals:");
    for (std::size_t i = 0; i < shown; ++i) {
        std::printf(" %.2f s at %.0f s", outcome.finalDelays[order[i]],
                    outcome.finalAudioTimes[order[i]]);
    }
    std::printf("\n");
    for (std::size_t i = 0; i < outcome.requests.size(); ++i) {
        const auto& request = outcome.requests[i];
        std::printf(
            "    request %zu: prompt %zu tokens (%zu reused) %.1f s; answer %zu tokens %.1f s%s\n",
            i + 1, request.value("promptTokens", std::size_t{0}),
            request.value("reusedTokens", std::size_t{0}), request.value("promptSeconds", 0.0),
            request.value("generatedTokens", std::size_t{0}),
            request.value("generationSeconds", 0.0),
            request.value("answeredAhead", false) ? " (made ahead, during the call)" : "");
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::vector<double> minutes{2, 10};
    std::string bounds = "both";
    std::string modes = "both";
    std::string openings = "stored";
    std::vector<double> busyCounts{0};
    std::filesystem::path speechModel = "bench-models/whisper-small-random-q8_0.bin";
    std::filesystem::path summaryModel = "bench-models/qwen3-4b-random-q4_k_m.gguf";
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--minutes") {
            minutes = numberList(argv[i + 1]);
        } else if (arg == "--bounds") {
            bounds = argv[i + 1];
        } else if (arg == "--speech-model") {
            speechModel = argv[i + 1];
        } else if (arg == "--summary-model") {
            summaryModel = argv[i + 1];
        } else if (arg == "--modes") {
            modes = argv[i + 1];
        } else if (arg == "--openings") {
            openings = argv[i + 1];
        } else if (arg == "--busy") {
            busyCounts = numberList(argv[i + 1]);
        }
    }
    for (const auto& file : {speechModel, summaryModel}) {
        if (!std::filesystem::exists(file)) {
            std::printf(
                "missing %s: write it with make-whisper-model / make-llama-model "
                "(docs/language-model.md)\n",
                file.c_str());
            return 1;
        }
    }
    std::vector<Bounds> chosen;
    if (bounds != "default") {
        chosen.push_back({"realistic", 100, 3});
    }
    if (bounds != "realistic") {
        chosen.push_back({"default", 0, 0});
    }

    for (const double length : minutes) {
        std::printf("synthesising a %g-minute call ...\n", length);
        const auto call = synthesiseCall(length * 60.0);
        for (const auto& bound : chosen) {
            std::printf("\n%g-minute call, %s answer bounds\n", length, bound.name);
            std::filesystem::path directory;  // of evaluated openings, when stored
            std::vector<std::string> environment{
                "TRANSCRIBER_TEST_WHISPER_MODEL=" + std::filesystem::absolute(speechModel).string(),
                "TRANSCRIBER_TEST_VAD_MODEL=" VOICE_ACTIVITY_MODEL,
                "TRANSCRIBER_TEST_LLAMA_MODEL=" + std::filesystem::absolute(summaryModel).string()};
            if (bound.longestText > 0) {
                environment.push_back("TRANSCRIBER_TEST_LONGEST_TEXT=" +
                                      std::to_string(bound.longestText));
                environment.push_back("TRANSCRIBER_TEST_LONGEST_LIST=" +
                                      std::to_string(bound.longestList));
            }
            if (openings == "stored") {
                directory = std::filesystem::temp_directory_path() /
                            ("whole_call_bench-openings-" + std::to_string(::getpid()));
                std::filesystem::remove_all(directory);
                environment.push_back("TRANSCRIBER_TEST_OPENING_DIRECTORY=" + directory.string());
                auto priming = environment;
                priming.push_back("TRANSCRIBER_WORK_AHEAD=off");
                const auto primed = runCall(synthesiseCall(20.0), priming);
                std::printf("  opening stored by a 20-second call (%zu requests)\n",
                            primed.requests.size());
            }
            auto without = environment;
            without.push_back("TRANSCRIBER_WORK_AHEAD=off");
            double quietAhead = -1, quietWithout = -1;
            for (const double busyCount : busyCounts) {
                const int busy = static_cast<int>(busyCount);
                std::printf(" %d busy processes\n", busy);
                const auto measured = [&](const char* mode, std::vector<std::string> settings,
                                          double& quiet) {
                    const std::string load = loadAverage();
                    Outcome outcome;
                    {
                        const BusyProcesses others(busy);
                        outcome = runCall(call, std::move(settings));
                    }
                    std::printf("  load average at the start: %s\n", load.c_str());
                    print(mode, outcome);
                    if (busy == 0) {
                        quiet = outcome.endToDone;
                    }
                    if (busy > 0 && quiet > 0 && outcome.endToDone > 0) {
                        std::printf("  end -> done against no busy process: %.2f\n",
                                    outcome.endToDone / quiet);
                    }
                    return outcome;
                };
                const auto ahead = measured("working ahead", environment, quietAhead);
                if (modes != "ahead") {
                    const auto plain = measured("without", without, quietWithout);
                    if (ahead.endToDone > 0 && plain.endToDone > 0) {
                        std::printf("  end -> done ratio (ahead / without) %.2f\n",
                                    ahead.endToDone / plain.endToDone);
                    }
                }
            }
            if (!directory.empty()) {
                std::filesystem::remove_all(directory);
            }
        }
    }
    return 0;
}
