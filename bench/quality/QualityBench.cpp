// quality_bench [--models DIR | --generated] [--sentences N] [--speed X] [--calls 16k,8k,...]
//
// The German quality check: the fixed test set (GermanTestSet.h) spoken by espeak-ng in two
// voices, with stretches of silence, noise, mains hum, DTMF tones and hold music, and clipped
// and quiet speech, is fed as live calls (the sentences alternate between the sides) through the
// production engine: the speaker transcriber with its rate conversion and the whisper platform.
// The calls: 16 kHz, the rate the recogniser works at; 8 kHz linear; 8 kHz through G.711 mu-law
// and A-law (what PCMU and PCMA telephone calls deliver; sox encodes and decodes them), the same
// voices as at 16 kHz, so each row compares with it; and 48 kHz, each sentence in the other voice.
// --calls picks some of them by name (16k,8k,ulaw,alaw,48k). Prints one table: WER and CER of the
// final text against the sentences (after TranscriptNormaliser.h), words produced on the stretches
// without speech, phrases repeated more often than the sentence says them, speech-to-interim and
// end-to-final delays, and CPU seconds per second of call.
//
// Models: by default the installed, chosen speech set (transcriber-models use ...). --models DIR
// takes that set's files by their catalogue names from DIR (unverified). --generated decodes
// with a random-weight whisper small model and the test models' Silero VAD: it shows that the
// check runs, its figures mean nothing. --speed feeds faster than real time (delays then no
// longer describe a live call).
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/DelayFigures.h"
#include "bench/quality/EditDistance.h"
#include "bench/quality/GermanTestSet.h"
#include "bench/quality/TranscriptNormaliser.h"
#include "engines/whisper-model/WhisperModelWriter.h"
#include "models/AssetStore.h"
#include "models/ModelChoice.h"
#include "speech/SpeakerTranscriber.h"
#include "speech/whisper/WhisperRecognisers.h"
#include "tests/whisper/SpokenGerman.h"
#include "tool/StoredWhisperModels.h"

namespace {

using namespace transcriber;
using Clock = std::chrono::steady_clock;

// One stretch of a side's audio and what was said in it (nothing for a stretch without speech).
struct Item {
    double start;
    double end;
    std::string reference;
    bool speech;
};

struct Side {
    std::vector<float> samples;  // at the call's rate
    std::vector<Item> items;
};

struct Call {
    int rate;
    Side sides[2];
    double seconds() const {
        return static_cast<double>(sides[0].samples.size()) / static_cast<double>(rate);
    }
};

constexpr const char* voices[2] = {"de", "de+f3"};

void append(Side& side, int rate, double at, const std::vector<float>& audio, std::string reference,
            bool speech) {
    const auto from = static_cast<std::size_t>(at * rate);
    side.samples.resize(from, 0.0f);
    side.samples.insert(side.samples.end(), audio.begin(), audio.end());
    side.items.push_back(
        {at, at + static_cast<double>(audio.size()) / rate, std::move(reference), speech});
}

// Sentences alternate between the sides with short pauses; after every eighth sentence one
// stretch without speech, and the third and seventh sentence of each eight come clipped and
// quiet.
Call composeCall(int rate, std::size_t sentences, int voiceShift) {
    Call call{rate, {}};
    const auto& texts = germanTestSentences();
    const auto& noises = nonSpeechStretches();
    double at = 0.5;
    for (std::size_t i = 0; i < sentences; ++i) {
        const int sideIndex = static_cast<int>(i % 2);
        std::vector<float> audio =
            spokenGerman(texts[i % texts.size()], voices[(sideIndex + voiceShift) % 2], rate);
        if (i % 8 == 2) {
            for (float& s : audio) {
                s = std::clamp(s * 8.0f, -0.5f, 0.5f);
            }
        }
        if (i % 8 == 6) {
            for (float& s : audio) {
                s *= 0.03f;
            }
        }
        append(call.sides[sideIndex], rate, at, audio, texts[i % texts.size()], true);
        at += static_cast<double>(audio.size()) / rate + 0.7;
        if (i % 8 == 7) {
            const NonSpeech& noise = noises[(i / 8) % noises.size()];
            append(call.sides[1 - sideIndex], rate, at, nonSpeechAudio(noise.kind, 4.0, rate),
                   noise.name, false);
            at += 4.7;
        }
    }
    for (Side& side : call.sides) {
        side.samples.resize(static_cast<std::size_t>((at + 1.0) * rate));
    }
    return call;
}

// How a call's audio reaches the tool.
struct CallKind {
    const char* name;  // for --calls and the table
    int rate;
    const char* companding;  // sox's encoding name, or nothing for linear samples
    int voiceShift;
};

constexpr CallKind callKinds[] = {
    {"16k", 16000, nullptr, 0}, {"8k", 8000, nullptr, 0},   {"ulaw", 8000, "u-law", 0},
    {"alaw", 8000, "a-law", 0}, {"48k", 48000, nullptr, 1},
};

// The samples after a G.711 line: encoded by sox with the given companding and decoded again.
std::vector<float> throughG711(const std::vector<float>& samples, int rate,
                               const char* companding) {
    const auto folder = std::filesystem::temp_directory_path();
    const auto linear = folder / ("quality-bench-" + std::to_string(::getpid()) + ".f32");
    const auto decoded = folder / ("quality-bench-" + std::to_string(::getpid()) + "-back.f32");
    {
        std::ofstream out(linear, std::ios::binary);
        out.write(reinterpret_cast<const char*>(samples.data()),
                  static_cast<std::streamsize>(samples.size() * sizeof(float)));
    }
    const std::string format = "-t f32 -r " + std::to_string(rate) + " -c 1 ";
    const std::string command = "sox -q " + format + linear.string() + " -t wav -e " + companding +
                                " -b 8 - | sox -q -t wav - " + format + decoded.string();
    const int status = std::system(command.c_str());
    std::vector<float> result(samples.size(), 0.0f);
    {
        std::ifstream in(decoded, std::ios::binary);
        in.read(reinterpret_cast<char*>(result.data()),
                static_cast<std::streamsize>(result.size() * sizeof(float)));
        if (status != 0 || !in) {
            throw std::runtime_error("sox could not encode " + std::string(companding));
        }
    }
    std::filesystem::remove(linear);
    std::filesystem::remove(decoded);
    return result;
}

struct Arrival {
    double wall;
    TranscriptSegment segment;
    bool final;
};

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](timeval t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct Outcome {
    std::vector<Arrival> arrivals[2];
    double cpu = 0;
};

Outcome runLive(const std::shared_ptr<SpeechRecognisers>& platform, const Call& call,
                double speed) {
    Outcome outcome;
    std::mutex lock;
    const auto resolution = SpeakerTranscriber::resolve(*platform);
    if (!resolution) {
        throw std::runtime_error("no German recogniser");
    }
    const auto feedStart = Clock::now();
    const auto wall = [&] {
        return std::chrono::duration<double>(Clock::now() - feedStart).count() * speed;
    };
    std::unique_ptr<SpeakerTranscriber> transcribers[2];
    for (int i = 0; i < 2; ++i) {
        transcribers[i] = std::make_unique<SpeakerTranscriber>(
            *platform, i == 0 ? TranscriptSpeaker::local : TranscriptSpeaker::remote,
            resolution->locale, resolution->recogniser);
        transcribers[i]->onResult = [&, i](const TranscriptSegment& segment, bool final) {
            std::lock_guard guard(lock);
            outcome.arrivals[i].push_back({wall(), segment, final});
        };
        transcribers[i]->start();
    }
    const double cpuBefore = cpuSeconds();
    const auto piece = static_cast<std::size_t>(call.rate / 50);  // 20 ms
    std::vector<std::int16_t> pcm(piece);
    for (std::size_t at = 0, n = 0; at < call.sides[0].samples.size(); at += piece, ++n) {
        std::this_thread::sleep_until(feedStart + std::chrono::microseconds(static_cast<long>(
                                                      20000.0 * static_cast<double>(n) / speed)));
        for (int i = 0; i < 2; ++i) {
            const auto& samples = call.sides[i].samples;
            const std::size_t count = std::min(piece, samples.size() - at);
            for (std::size_t k = 0; k < count; ++k) {
                pcm[k] =
                    static_cast<std::int16_t>(std::clamp(samples[at + k], -1.0f, 1.0f) * 32767);
            }
            transcribers[i]->append(pcm.data(), static_cast<std::int64_t>(count), call.rate);
        }
    }
    std::thread finishLocal([&] { transcribers[0]->finish(); });
    transcribers[1]->finish();
    finishLocal.join();
    outcome.cpu = cpuSeconds() - cpuBefore;
    return outcome;
}

struct Score {
    EditCounts words, characters;
    std::size_t nonSpeechWords = 0, repeatedPhrases = 0;
    std::vector<double> interimDelays, finalDelays;
    double cpu = 0, seconds = 0;
};

// Three-word phrases the hypothesis says more often than the reference.
std::size_t repeatedPhrases(const std::vector<std::string>& reference,
                            const std::vector<std::string>& hypothesis) {
    const auto count = [](const std::vector<std::string>& words) {
        std::map<std::string, std::size_t> phrases;
        for (std::size_t i = 0; i + 3 <= words.size(); ++i) {
            ++phrases[words[i] + ' ' + words[i + 1] + ' ' + words[i + 2]];
        }
        return phrases;
    };
    const auto expected = count(reference);
    std::size_t extra = 0;
    for (const auto& [phrase, times] : count(hypothesis)) {
        const auto found = expected.find(phrase);
        const std::size_t allowed =
            std::max<std::size_t>(1, found == expected.end() ? 0 : found->second);
        if (times > allowed) {
            extra += times - allowed;
        }
    }
    return extra;
}

void score(const Call& call, const Outcome& outcome, Score& total) {
    total.cpu += outcome.cpu;
    total.seconds += call.seconds();
    for (int i = 0; i < 2; ++i) {
        const auto& items = call.sides[i].items;
        for (std::size_t k = 0; k < items.size(); ++k) {
            // A result belongs to the item its middle lies in, or the gap after it.
            const double from = items[k].start - 0.3;
            const double to = k + 1 < items.size() ? items[k + 1].start - 0.3 : 1e18;
            std::string text;
            double lastFinal = -1;
            for (const Arrival& a : outcome.arrivals[i]) {
                const double middle = (a.segment.start + a.segment.end) / 2;
                if (middle < from || middle >= to) {
                    continue;
                }
                if (!a.final) {
                    total.interimDelays.push_back(a.wall - a.segment.end);
                    continue;
                }
                text += ' ' + a.segment.text;
                lastFinal = a.wall;
            }
            const auto hypothesis = normalisedWords(text);
            if (!items[k].speech) {
                total.nonSpeechWords += hypothesis.size();
                continue;
            }
            const auto reference = normalisedWords(items[k].reference);
            total.words += alignTokens(reference, hypothesis);
            total.characters += alignCharacters(reference, hypothesis);
            total.repeatedPhrases += repeatedPhrases(reference, hypothesis);
            if (lastFinal >= 0) {
                total.finalDelays.push_back(lastFinal - items[k].end);
            }
        }
    }
}

void printRow(const char* name, const Score& s) {
    const Percentiles interims = percentiles(s.interimDelays);
    const Percentiles finals = percentiles(s.finalDelays);
    std::printf(
        "| %-7s | %5.1f %% | %5.1f %% | %5zu | %5zu | %4.2f / %4.2f s | %4.2f / %4.2f s | %5.2f "
        "|\n",
        name, 100 * errorRate(s.words), 100 * errorRate(s.characters), s.nonSpeechWords,
        s.repeatedPhrases, interims.median, interims.p95, finals.median, finals.p95,
        s.seconds > 0 ? s.cpu / s.seconds : 0.0);
}

std::shared_ptr<SpeechRecognisers> platformFor(const std::string& models, bool generated) {
    if (generated) {
        // The default recogniser's shape, weight type and window: whisper-acft small, 8-bit.
        const auto model = std::filesystem::temp_directory_path() / "quality-bench-small-q8_0.bin";
        std::printf("generating a random whisper small q8_0 model (figures mean nothing) ...\n");
        writeRandomWhisperModel(VOCABULARY_SOURCE, model,
                                {*whisperModelShape("small"), GGML_FTYPE_MOSTLY_Q8_0, 7});
        return makeWhisperRecognisers(WhisperModelPaths{model, VOICE_ACTIVITY_MODEL, true});
    }
    if (models.empty()) {
        return storedWhisperRecognisers();
    }
    const ModelCatalogue catalogue = ModelCatalogue::standard();
    const std::string setId = ModelChoice(ModelChoice::defaultDirectory())
                                  .chosenSet(catalogue, ModelCatalogue::speechSetId);
    const ModelSet& set = *catalogue.find(setId);
    const ModelFile& recogniser = *set.file(ModelRole::recogniser);
    std::printf("models of the set %s from %s\n", setId.c_str(), models.c_str());
    return makeWhisperRecognisers(
        WhisperModelPaths{std::filesystem::path(models) / recogniser.name,
                          std::filesystem::path(models) / set.file(ModelRole::voiceActivity)->name,
                          recogniser.trainedForCutWindows});
}

}  // namespace

int main(int argc, char** argv) {
    std::string models;
    bool generated = false;
    std::size_t sentences = germanTestSentences().size();
    double speed = 1.0;
    std::string calls = ",16k,8k,ulaw,alaw,48k,";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--models" && i + 1 < argc) {
            models = argv[++i];
        } else if (arg == "--generated") {
            generated = true;
        } else if (arg == "--sentences" && i + 1 < argc) {
            sentences = std::stoul(argv[++i]);
        } else if (arg == "--speed" && i + 1 < argc) {
            speed = std::max(0.1, std::stod(argv[++i]));
        } else if (arg == "--calls" && i + 1 < argc) {
            calls = "," + std::string(argv[++i]) + ",";
        } else {
            std::fprintf(stderr,
                         "usage: quality_bench [--models DIR | --generated] [--sentences N] "
                         "[--speed X] [--calls 16k,8k,ulaw,alaw,48k]\n");
            return 2;
        }
    }
    try {
        const auto platform = platformFor(models, generated);
        if (SpeakerTranscriber::availability(*platform) !=
            SpeakerTranscriber::Availability::available) {
            std::fprintf(stderr,
                         "the speech models are not installed: transcriber-models install, or "
                         "--models DIR, or --generated\n");
            return 1;
        }
        Score total;
        std::vector<std::pair<std::string, Score>> rows;
        for (const CallKind& kind : callKinds) {
            if (calls.find("," + std::string(kind.name) + ",") == std::string::npos) {
                continue;
            }
            std::printf("synthesising and transcribing the %s call (%zu sentences) ...\n",
                        kind.name, sentences);
            Call call = composeCall(kind.rate, sentences, kind.voiceShift);
            if (kind.companding != nullptr) {
                for (Side& side : call.sides) {
                    side.samples = throughG711(side.samples, kind.rate, kind.companding);
                }
            }
            const Outcome outcome = runLive(platform, call, speed);
            Score row;
            score(call, outcome, row);
            score(call, outcome, total);
            rows.emplace_back(kind.name, std::move(row));
        }
        std::printf(
            "\n| call    | WER     | CER     | words on non-speech | repeated phrases | "
            "interim delay median / p95 | final delay median / p95 | CPU s per s |\n");
        std::printf("|---|---|---|---|---|---|---|---|\n");
        for (const auto& [name, row] : rows) {
            printRow(name.c_str(), row);
        }
        printRow("all", total);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "quality_bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
