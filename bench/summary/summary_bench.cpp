// Summarises a ten-minute call (two chunks and a merge) with a random-weight model of the default
// model's exact shape (Qwen3-4B, Q4_K_M mix) and prints wall time, prompt and generation speed and
// peak memory; then runs llama.cpp's own llama-completion on the first request's exact prompt and
// grammar and prints our speed as a fraction of its speed.
//   summary_bench [--model FILE] [--skip-completion] [--longest-text N] [--longest-list N]
//                 [--threads N] [--prepared]
// Without --model the model is generated once into the build folder (about 2.5 GB). A random model
// fills every text to the grammar's bound; smaller bounds shorten its answers to what a real model
// writes, without changing the speed per token.
// --prepared first works ahead as during the call: the engine gets the expected requests of every
// beginning of the call but its last phrase, one phrase more each time, and finishes each list
// before the next; the summary's wall time is then the time from the end of the call.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "bench/EngineProgram.h"
#include "bench/summary/BenchLanguageModel.h"
#include "bench/summary/TenMinuteCall.h"
#include "common.h"
#include "engines/llama-model/LlamaModelWriter.h"
#include "summary/CallSummarizer.h"
#include "summary/CallSummaryDraft.h"
#include "summary/llama/LlamaCallState.h"
#include "summary/llama/LlamaModel.h"
#include "summary/llama/LlamaStart.h"
#include "summary/llama/LlamaSummaryEngine.h"
#include "summary/llama/RequestResolution.h"
#include "summary/llama/SchemaDescription.h"
#include "summary/llama/SchemaGrammar.h"

extern char** environ;

namespace transcriber {
namespace {

using Clock = std::chrono::steady_clock;

double peakMegabytes(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

struct Rates {
    double promptTokensPerSecond = 0;
    double generatedTokensPerSecond = 0;
    int promptTokens = 0;
    int generatedTokens = 0;
};

// The first request exactly as the summarizer makes it: first chunk, section opening.
std::string firstRequestPrompt() {
    const auto text = TranscriptSegment::plainText(tenMinuteCall());
    const auto chunks = CallSummarizer::split(text, CallSummarizer::chunkCharacters);
    return "Fasse diesen Abschnitt eines längeren Telefonats zusammen:\n\n" + chunks.front();
}

std::optional<Rates> runCompletion(const std::filesystem::path& model,
                                   const LlamaSettings& settings, int contextTokens, int threads) {
    if (!startLlamaCpp()) {
        return std::nullopt;
    }
    const LlamaModel loaded(model);
    const auto schema = CallSummaryDraft::generationSchema();
    const auto system =
        std::string(CallSummarizer::instructions) + "\n\n" + schemaDescription(schema);
    const auto prompt = loaded.promptTokens(system, firstRequestPrompt());
    std::ofstream("bench-models/prompt.txt", std::ios::binary)
        << common_detokenize(loaded.vocab(), prompt.tokens, true);
    std::ofstream("bench-models/grammar.gbnf", std::ios::binary)
        << schemaGrammar(schema, settings.longestText, settings.longestList);

    const std::vector<std::string> arguments{TRANSCRIBER_LLAMA_COMPLETION,
                                             "-m",
                                             model.string(),
                                             "-f",
                                             "bench-models/prompt.txt",
                                             "--grammar-file",
                                             "bench-models/grammar.gbnf",
                                             "-n",
                                             std::to_string(settings.maximumResponseTokens),
                                             "-c",
                                             std::to_string(contextTokens),
                                             "-b",
                                             "2048",
                                             "-ub",
                                             "512",
                                             "-t",
                                             std::to_string(threads),
                                             "--temp",
                                             std::to_string(settings.temperature),
                                             "--top-k",
                                             std::to_string(settings.topK),
                                             "--top-p",
                                             std::to_string(settings.topP),
                                             "--min-p",
                                             "0",
                                             "-s",
                                             std::to_string(settings.seed),
                                             "-no-cnv",
                                             "--no-warmup",
                                             "--no-display-prompt",
                                             "-fa",
                                             "auto"};
    std::vector<char*> argv;
    for (const auto& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (std::string_view(*entry).rfind("LD_LIBRARY_PATH=", 0) != 0) {
            environment.emplace_back(*entry);
        }
    }
    if (const auto folder = engineLibraryFolder(TRANSCRIBER_LLAMA_COMPLETION)) {
        environment.push_back("LD_LIBRARY_PATH=" + folder->string());
    }
    std::vector<char*> envp;
    for (auto& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "bench-models/completion.log",
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (spawned != 0 || waitpid(child, &status, 0) != child || status != 0) {
        std::printf("llama-completion failed (see bench-models/completion.log)\n");
        return std::nullopt;
    }
    const auto log = fileText("bench-models/completion.log");
    const std::regex number(R"(= *([0-9.]+) ms / *([0-9]+))");
    const auto timing = [&](const std::string& label) -> std::pair<double, int> {
        const auto at = log.rfind(label);
        std::smatch match;
        const auto rest = log.substr(at == std::string::npos ? log.size() : at);
        if (std::regex_search(rest, match, number)) {
            return {std::stod(match[1]), std::stoi(match[2])};
        }
        return {0, 0};
    };
    const auto [promptMs, promptTokens] = timing("prompt eval time");
    const auto [evalMs, evalRuns] = timing("       eval time");
    const auto samplingAt = log.rfind("sampling time =");
    const double samplingMs =
        samplingAt == std::string::npos ? 0 : std::stod(log.substr(samplingAt + 15));
    Rates rates;
    rates.promptTokens = promptTokens;
    rates.generatedTokens = evalRuns;
    rates.promptTokensPerSecond = promptTokens / (promptMs / 1000.0);
    rates.generatedTokensPerSecond = evalRuns / ((evalMs + samplingMs) / 1000.0);
    std::printf("llama-completion peak memory: %.0f MB\n", peakMegabytes(RUSAGE_CHILDREN));
    return rates;
}

}  // namespace
}  // namespace transcriber

int main(int argc, char** argv) {
    using namespace transcriber;
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::optional<std::filesystem::path> model;
    bool completion = true;
    bool prepared = false;
    LlamaSettings settings;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--model" && i + 1 < argc) {
            model = argv[++i];
        } else if (argument == "--skip-completion") {
            completion = false;
        } else if (argument == "--longest-text" && i + 1 < argc) {
            settings.longestText = std::stoi(argv[++i]);
        } else if (argument == "--longest-list" && i + 1 < argc) {
            settings.longestList = std::stoi(argv[++i]);
        } else if (argument == "--threads" && i + 1 < argc) {
            settings.threads = std::stoi(argv[++i]);
        } else if (argument == "--prepared") {
            prepared = true;
        } else {
            std::fprintf(stderr,
                         "usage: summary_bench [--model FILE] [--skip-completion] "
                         "[--longest-text N] [--longest-list N] [--threads N] [--prepared]\n");
            return 2;
        }
    }
    const auto modelFile = model ? *model : defaultBenchModel();
    const int threads = requestThreads(settings);
    const auto segments = tenMinuteCall();
    const auto text = TranscriptSegment::plainText(segments);
    std::printf("call: %zu phrases, %zu bytes, %zu chunks; %d threads\n", segments.size(),
                text.size(), CallSummarizer::split(text, CallSummarizer::chunkCharacters).size(),
                threads);

    settings.workAhead = prepared;
    LlamaSummaryEngine engine(modelFile, settings);
    if (prepared) {
        const auto preparing = Clock::now();
        for (std::size_t settled = 1; settled < segments.size(); ++settled) {
            engine.prepare(CallSummarizer::expectedRequests(
                engine, {segments.begin(), segments.begin() + settled}));
            engine.waitUntilPrepared();
        }
        std::printf("worked ahead on all phrases but the last: %.1f s\n",
                    std::chrono::duration<double>(Clock::now() - preparing).count());
    }
    engine.endPreparation();
    const auto start = Clock::now();
    try {
        CallSummarizer::summarize(engine, segments);
    } catch (const std::exception& error) {
        std::printf("summary failed: %s\n", error.what());
    }
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    const auto requests = engine.requestStatistics();
    std::printf("summary wall time: %.1f s for %zu requests (model load included)\n", wall,
                requests.size());
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const auto& r = requests[i];
        const auto evaluated = static_cast<double>(r.promptTokens - r.reusedTokens);
        std::printf(
            "  request %zu: prompt %zu tokens (%zu reused) %.1f s, %.2f tokens/s evaluated; "
            "answer %zu tokens%s %.1f s, %.2f tokens/s\n",
            i + 1, r.promptTokens, r.reusedTokens, r.promptSeconds, evaluated / r.promptSeconds,
            r.generatedTokens, r.answeredAhead ? " (made ahead)" : "", r.generationSeconds,
            static_cast<double>(r.generatedTokens) / r.generationSeconds);
    }
    std::printf("peak memory: %.0f MB\n", peakMegabytes(RUSAGE_SELF));
    if (!completion || requests.empty()) {
        return 0;
    }
    const auto& first = requests.front();
    const int contextTokens =
        std::min(settings.contextTokens,
                 static_cast<int>(first.promptTokens) + settings.maximumResponseTokens + 1);
    const auto reference = runCompletion(modelFile, settings, contextTokens, threads);
    if (!reference) {
        return 1;
    }
    const double ourPrompt = static_cast<double>(first.promptTokens) / first.promptSeconds;
    const double ourAnswer = static_cast<double>(first.generatedTokens) / first.generationSeconds;
    std::printf("first request, same prompt and grammar:\n");
    std::printf(
        "  prompt: ours %.2f tokens/s (%zu tokens), llama-completion %.2f tokens/s (%d tokens),"
        " ratio %.3f\n",
        ourPrompt, first.promptTokens, reference->promptTokensPerSecond, reference->promptTokens,
        ourPrompt / reference->promptTokensPerSecond);
    std::printf(
        "  answer: ours %.2f tokens/s (%zu tokens), llama-completion %.2f tokens/s (%d runs),"
        " ratio %.3f\n",
        ourAnswer, first.generatedTokens, reference->generatedTokensPerSecond,
        reference->generatedTokens, ourAnswer / reference->generatedTokensPerSecond);
    return 0;
}
