// whisper_call_bench [--minutes M] [--model FILE | [--shape NAME] [--type q5_1|q8_0|...]]
//                    [--cut-windows] [--dictation] [--skip-cli] [--static-cli FILE] [--busy N]
//                    [--decoding both|speech-like|random] [--tokens-per-second T]
//                    [--fallback-share S] [--input-rate 8000|16000|48000]
//
// Feeds both sides of a synthesised German call (espeak-ng, alternating turns with pauses) to the
// whisper engine in real time, 20 ms at a time, and prints: CPU seconds per audio second, the
// delay from speech to its interim result and from the end of an utterance to its final result,
// and peak memory, and which CPU variant of ggml ran. Then whisper-cli transcribes the same two
// sides with the same model and the CPU time of both is compared; --static-cli names a further
// whisper-cli to compare with, such as one of an earlier static engine build (its CPU code fixed
// at build time). --dictation runs the dictation recogniser instead of the general one. Without
// --model, a random-weight whisper model of the given shape (make-whisper-model's names, default
// small) and weight type (default q8_0: the default recogniser's shape and type; add --cut-windows
// for its window; large-v3-turbo with q5_0 and the whole window is the third speech set) is
// generated first; its words mean nothing and it tends to emit the longest token runs whisper
// allows, and every final decode runs through all temperature fallback passes, so decode figures
// are an upper bound.
// --decoding speech-like steers a random model's decodes as a trained model's go
// (SpeechLikeDecoding.h): the spoken text's whisper tokens per second of audio (or
// --tokens-per-second), and --fallback-share of the finals (default 0.1) falling back once;
// "both" (the default) runs the call with it first, then with the random weights' own decoding.
// --input-rate feeds the sides at 8 kHz (a telephone call) or 48 kHz instead of 16 kHz.
// --cut-windows decodes the model as one fine-tuned for cut encoder windows (the whisper-acft small
// q8_0 model: --type q8_0 --cut-windows); otherwise it gets the whole window. --busy N runs N other
// processes that keep a core busy each for as long as the call is fed, to see how the call shares
// the machine.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/BusyProcesses.h"
#include "bench/EngineProgram.h"
#include "bench/whisper/SpeechLikeDecoding.h"
#include "bench/whisper/SynthesisedCall.h"
#include "engines/CpuBackend.h"
#include "engines/whisper-model/WhisperModelWriter.h"
#include "speech/AudioConverter.h"
#include "speech/whisper/WhisperRecognisers.h"

namespace {

using namespace transcriber;
using Clock = std::chrono::steady_clock;
constexpr double rate = 16000.0;

struct Arrival {
    double wallSeconds;
    SpeechResult result;
};

double cpuSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    const auto seconds = [](timeval t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The 16 kHz samples as the 16-bit PCM a host delivers at its rate: 8 kHz as the mean of each
// pair (a telephone line's band), 48 kHz interpolated.
std::vector<std::int16_t> atRate(const std::vector<float>& samples, int inputRate) {
    std::vector<float> out;
    if (inputRate == 8000) {
        for (std::size_t i = 0; i + 1 < samples.size(); i += 2) {
            out.push_back(0.5f * (samples[i] + samples[i + 1]));
        }
    } else if (inputRate == 48000) {
        for (std::size_t i = 0; i < samples.size(); ++i) {
            const float next = i + 1 < samples.size() ? samples[i + 1] : samples[i];
            for (int k = 0; k < 3; ++k) {
                out.push_back(samples[i] + (next - samples[i]) * static_cast<float>(k) / 3.0f);
            }
        }
    } else {
        out = samples;
    }
    std::vector<std::int16_t> pcm(out.size());
    std::transform(out.begin(), out.end(), pcm.begin(), [](float sample) {
        return static_cast<std::int16_t>(std::lround(std::clamp(sample, -1.0f, 1.0f) * 32767.0f));
    });
    return pcm;
}

void writeWav(const std::filesystem::path& file, const std::vector<float>& samples) {
    std::ofstream out(file, std::ios::binary);
    const auto put32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    const auto put16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    const auto bytes = static_cast<std::uint32_t>(samples.size() * 2);
    out << "RIFF";
    put32(36 + bytes);
    out << "WAVEfmt ";
    put32(16);
    put16(1);
    put16(1);
    put32(16000);
    put32(32000);
    put16(2);
    put16(16);
    out << "data";
    put32(bytes);
    for (float s : samples) {
        put16(static_cast<std::uint16_t>(
            static_cast<std::int16_t>(std::clamp(s, -1.0f, 1.0f) * 32767.0f)));
    }
}

// LD_LIBRARY_PATH for a whisper-cli of the engine prefix, as a shell assignment; empty when the
// program needs none.
std::string libraryPathFor(const std::filesystem::path& cli) {
    const auto folder = engineLibraryFolder(cli);
    return folder ? "LD_LIBRARY_PATH=" + folder->string() + " " : "";
}

// Greedy without fallback, whisper-cli's cheapest setting; it decodes every 30-second window.
// Returns the CPU seconds both sides took, one after the other, or nothing when a run failed.
std::optional<double> runCli(const std::string& cli, const std::filesystem::path& model,
                             const std::vector<std::filesystem::path>& wavs, double audioSeconds,
                             double engineCpu) {
    const double cliBefore = cpuSeconds(RUSAGE_CHILDREN);
    const auto cliStart = Clock::now();
    std::printf("\n%s, same audio and model, both sides one after the other\n", cli.c_str());
    for (const auto& wav : wavs) {
        const std::string command =
            libraryPathFor(cli) + cli + " -m " + model.string() + " -f " + wav.string() +
            " -l de -t " + std::to_string(std::max(1u, std::thread::hardware_concurrency() / 2)) +
            " -bs 1 -bo 1 -nf -np > /dev/null 2>&1";
        if (std::system(command.c_str()) != 0) {
            std::printf("failed on %s: no figures\n", wav.c_str());
            return std::nullopt;
        }
    }
    const double cliCpu = cpuSeconds(RUSAGE_CHILDREN) - cliBefore;
    const double cliWall = std::chrono::duration<double>(Clock::now() - cliStart).count();
    std::printf("%-34s %.3f (%.0f s wall)\n", "CPU s per audio s (both sides)",
                cliCpu / audioSeconds, cliWall);
    std::printf("%-34s %.2f\n", "engine CPU / whisper-cli CPU",
                cliCpu > 0 ? engineCpu / cliCpu : 0.0);
    return cliCpu;
}

// Transcribes the call live in real time with the platform's recogniser and prints its figures;
// returns the CPU seconds both sides took. speechLike: steer the decodes as a trained model
// decodes (nullptr: leave them as the random weights make them).
double transcribeLive(SpeechRecognisers& recognisers,
                      const std::pair<SynthesisedSide, SynthesisedSide>& call, bool dictation,
                      int busy, int inputRate, const SpeechLikeDecoding* speechLike) {
    const std::string loadBefore = loadAverage();
    struct Running {
        const SynthesisedSide* side;
        std::unique_ptr<RecognitionStream> stream;
        // From the input rate to the stream's format, as the tool converts a host's audio.
        std::unique_ptr<AudioConverter> converter;
        std::vector<Arrival> arrivals;
    };
    std::vector<Running> sides(2);
    sides[0].side = &call.first;
    sides[1].side = &call.second;
    const auto& local = call.first;
    const auto& remote = call.second;
    const double audioSeconds = static_cast<double>(local.samples.size()) / rate;
    steerDecodes(speechLike);
    std::optional<BusyProcesses> busyProcesses(std::in_place, busy);
    const double cpuBefore = cpuSeconds(RUSAGE_SELF);
    // Wall time counts from the first audio (the model is loaded by then), so that a result's
    // arrival compares directly with the audio times in it. Set before any audio goes in.
    Clock::time_point feedStart;
    const auto wall = [&] {
        return std::chrono::duration<double>(Clock::now() - feedStart).count();
    };
    for (auto& s : sides) {
        s.stream = recognisers.openStream(dictation ? Recogniser::dictation : Recogniser::general,
                                          Locale{"de_DE"});
        s.converter = AudioConverter::make(inputRate, *s.stream->inputFormat());
        s.stream->start([&s, &wall](const SpeechResult& result) {
            s.arrivals.push_back({wall(), result});
        });
    }
    const auto accept = [](Running& s, std::optional<AudioChunk> chunk) {
        if (chunk && chunk->frameCount() > 0) {
            s.stream->accept(std::move(*chunk));
        }
    };
    std::printf("transcribing %.0f s of audio per side in real time ...\n", audioSeconds);
    const std::vector<std::vector<std::int16_t>> fed = {atRate(local.samples, inputRate),
                                                        atRate(remote.samples, inputRate)};
    const auto piece = static_cast<std::size_t>(inputRate / 50);
    feedStart = Clock::now();
    for (std::size_t at = 0, n = 0; at < fed[0].size(); at += piece, ++n) {
        std::this_thread::sleep_until(feedStart + std::chrono::milliseconds(20 * n));
        for (std::size_t side = 0; side < sides.size(); ++side) {
            const auto& samples = fed[side];
            const std::size_t count = std::min(samples.size(), at + piece) - at;
            accept(sides[side], sides[side].converter->convert(samples.data() + at,
                                                               static_cast<std::int64_t>(count)));
        }
    }
    const double fedAt = wall();
    for (auto& s : sides) {
        accept(s, s.converter->flush());
    }
    std::thread finishLocal([&] { sides[0].stream->finish(); });
    sides[1].stream->finish();
    finishLocal.join();
    const double cpu = cpuSeconds(RUSAGE_SELF) - cpuBefore;
    const double finishedAt = wall();
    busyProcesses.reset();
    const SteeredCounts steered = steeredCounts();
    steerDecodes(nullptr);

    std::vector<double> interimDelays, finalDelays;
    std::size_t finals = 0, interims = 0;
    for (const auto& s : sides) {
        for (const auto& a : s.arrivals) {
            const bool final = a.result.resultsFinalizationTime >= a.result.range.end;
            (final ? finals : interims)++;
            if (!final) {
                interimDelays.push_back(a.wallSeconds - a.result.range.end);
            }
        }
        for (const auto& spoken : s.side->spoken) {
            // The last final result of the utterance: when its text was complete.
            double arrival = -1.0;
            for (const auto& a : s.arrivals) {
                if (a.result.resultsFinalizationTime >= a.result.range.end &&
                    a.result.range.end > spoken.start && a.result.range.start < spoken.end) {
                    arrival = a.wallSeconds;
                }
            }
            if (arrival >= 0.0) {
                finalDelays.push_back(arrival - spoken.end);
            }
        }
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto& backend = cpuBackend();
    std::printf(
        "\nwhisper engine (%s), %s decoding, both sides, %zu threads on this machine, CPU "
        "variant %s\n",
        dictation ? "dictation" : "general", speechLike ? "speech-like" : "random-weight",
        static_cast<std::size_t>(std::thread::hardware_concurrency()),
        backend ? backend->variant.c_str() : "none");
    std::printf("%-34s %d\n", "competing busy processes", busy);
    std::printf("%-34s %d Hz\n", "input rate", inputRate);
    std::printf("%-34s %s / %s\n", "load average before / after", loadBefore.c_str(),
                loadAverage().c_str());
    if (speechLike) {
        std::printf(
            "%-34s %.2f text tokens per audio s; %ld decodes; %ld of %ld with fallback "
            "fell back once\n",
            "steered decodes", steered.tokensPerSecond, steered.decodes, steered.fallbacks,
            steered.fallbackAllowed);
    }
    std::printf("%-34s %.1f (%.3f per audio s)\n", "CPU s (both sides)", cpu, cpu / audioSeconds);
    std::printf("%-34s %.2f s after the last audio\n", "finished", finishedAt - fedAt);
    std::printf(
        "%-34s %zu final, %zu interim (local %zu, remote %zu results; %zu and %zu utterances "
        "spoken)\n",
        "results", finals, interims, sides[0].arrivals.size(), sides[1].arrivals.size(),
        local.spoken.size(), remote.spoken.size());
    for (const auto& a : sides[1].arrivals) {
        if (a.result.resultsFinalizationTime >= a.result.range.end) {
            std::printf("%-34s %s\n", "first final text (remote)", a.result.text.c_str());
            break;
        }
    }
    printDelays("speech -> interim result", interimDelays);
    printDelays("end of utterance -> final result", finalDelays);
    std::printf("%-34s %.0f MiB\n", "peak memory (whole process, so far)",
                static_cast<double>(usage.ru_maxrss) / 1024.0);
    return cpu;
}

}  // namespace

int main(int argc, char** argv) {
    double minutes = 5.0;
    std::filesystem::path model;
    std::string shapeName = "small";
    std::string type = "q8_0";
    bool cutWindows = false;
    bool cli = true;
    bool dictation = false;
    int busy = 0;
    std::string staticCli;
    std::string decoding = "both";
    double tokensPerSecond = 0;
    // A trained model is sure of most phrases; one in ten falling back once is a cautious guess
    // for clear speech, to be set from real-weight runs.
    double fallbackShare = 0.1;
    int inputRate = 16000;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--minutes" && i + 1 < argc) {
            minutes = std::stod(argv[++i]);
        } else if (arg == "--model" && i + 1 < argc) {
            model = argv[++i];
        } else if (arg == "--shape" && i + 1 < argc) {
            shapeName = argv[++i];
        } else if (arg == "--type" && i + 1 < argc) {
            type = argv[++i];
        } else if (arg == "--cut-windows") {
            cutWindows = true;
        } else if (arg == "--skip-cli") {
            cli = false;
        } else if (arg == "--static-cli" && i + 1 < argc) {
            staticCli = argv[++i];
        } else if (arg == "--dictation") {
            dictation = true;
        } else if (arg == "--busy" && i + 1 < argc) {
            busy = std::stoi(argv[++i]);
        } else if (arg == "--decoding" && i + 1 < argc) {
            decoding = argv[++i];
        } else if (arg == "--tokens-per-second" && i + 1 < argc) {
            tokensPerSecond = std::stod(argv[++i]);
        } else if (arg == "--fallback-share" && i + 1 < argc) {
            fallbackShare = std::stod(argv[++i]);
        } else if (arg == "--input-rate" && i + 1 < argc) {
            inputRate = std::stoi(argv[++i]);
        }
    }
    if (decoding != "both" && decoding != "random" && decoding != "speech-like") {
        std::fprintf(stderr, "unknown --decoding %s\n", decoding.c_str());
        return 2;
    }
    if (inputRate != 8000 && inputRate != 16000 && inputRate != 48000) {
        std::fprintf(stderr, "--input-rate takes 8000, 16000 or 48000\n");
        return 2;
    }
    const std::map<std::string, ggml_ftype> types = {
        {"f16", GGML_FTYPE_MOSTLY_F16},   {"q8_0", GGML_FTYPE_MOSTLY_Q8_0},
        {"q5_0", GGML_FTYPE_MOSTLY_Q5_0}, {"q5_1", GGML_FTYPE_MOSTLY_Q5_1},
        {"q4_0", GGML_FTYPE_MOSTLY_Q4_0},
    };
    if (!types.contains(type)) {
        std::fprintf(stderr, "unknown --type %s\n", type.c_str());
        return 2;
    }
    const auto shape = whisperModelShape(shapeName);
    if (!shape) {
        std::fprintf(stderr, "unknown --shape %s\n", shapeName.c_str());
        return 2;
    }
    const std::filesystem::path work =
        std::filesystem::temp_directory_path() / "whisper_call_bench";
    std::filesystem::create_directories(work);
    if (model.empty()) {
        model = work / ("whisper-" + shapeName + "-shape-" + type + ".bin");
        std::printf("generating a random whisper %s %s model ...\n", shapeName.c_str(),
                    type.c_str());
        writeRandomWhisperModel(VOCABULARY_SOURCE, model, {*shape, types.at(type), 7});
    }
    std::printf("synthesising a %.1f-minute call with espeak-ng ...\n", minutes);
    const auto call = synthesiseCall(minutes * 60.0);
    const double audioSeconds = static_cast<double>(call.first.samples.size()) / rate;

    std::printf("encoder window: %s; final decodes with temperature fallback\n",
                cutWindows ? "cut to the audio plus trained room" : "whole 30 s");
    auto platform =
        makeWhisperRecognisers(WhisperModelPaths{model, VOICE_ACTIVITY_MODEL, cutWindows});
    SpeechLikeDecoding speechLike{{}, 0, tokensPerSecond, fallbackShare};
    for (const auto* side : {&call.first, &call.second}) {
        speechLike.spokenTexts.insert(speechLike.spokenTexts.end(), side->texts.begin(),
                                      side->texts.end());
        for (const auto& stretch : side->spoken) {
            speechLike.spokenSeconds += stretch.end - stretch.start;
        }
    }
    double cpu = 0;
    if (decoding != "random") {
        cpu = transcribeLive(*platform, call, dictation, busy, inputRate, &speechLike);
    }
    if (decoding != "speech-like") {
        cpu = transcribeLive(*platform, call, dictation, busy, inputRate, nullptr);
    }
    if (!cli) {
        return 0;
    }

    std::vector<std::filesystem::path> wavs;
    for (const auto* side : {&call.first, &call.second}) {
        wavs.push_back(work / ("side" + std::to_string(wavs.size()) + ".wav"));
        writeWav(wavs.back(), side->samples);
    }
    const auto dispatchCpu = runCli(WHISPER_CLI, model, wavs, audioSeconds, cpu);
    if (!staticCli.empty()) {
        const auto staticCpu = runCli(staticCli, model, wavs, audioSeconds, cpu);
        if (dispatchCpu && staticCpu && *staticCpu > 0) {
            std::printf("%-34s %.2f\n", "dispatch CPU / static build CPU",
                        *dispatchCpu / *staticCpu);
        }
    }
    return 0;
}
