// Throughput of SpeakerTranscriber::append: level metering, resampling to the stream's 16 kHz
// float format and queueing. "drained": the simulated stream takes every chunk off its queue on
// its own thread, as a recogniser would, so each append may have to wake it; otherwise the stream
// drops every chunk at once. The figure counts only the appending thread's CPU time, so
// "xRealTime" is seconds of audio taken in per second of one core.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <numbers>
#include <vector>

#include "speech/SpeakerTranscriber.h"
#include "speech/simulated/SimulatedRecognisers.h"

namespace {

using transcriber::Locale;
using transcriber::Recogniser;
using transcriber::SimulatedRecognisers;
using transcriber::SpeakerTranscriber;
using transcriber::TranscriptSpeaker;

// Takes 16 kHz float audio and drops it unread.
class IdleStream : public transcriber::RecognitionStream {
  public:
    std::optional<transcriber::AudioFormat> inputFormat() const override {
        return transcriber::AudioFormat{16000, transcriber::SampleFormat::float32};
    }
    void start(ResultHandler) override {}
    void accept(transcriber::AudioChunk) override {}
    void finish() override {}
};

class IdleRecognisers : public SimulatedRecognisers {
  public:
    IdleRecognisers() : SimulatedRecognisers(transcriber::SpeechScenario{}) {}
    std::unique_ptr<transcriber::RecognitionStream> openStream(Recogniser, const Locale&) override {
        return std::make_unique<IdleStream>();
    }
};

// A speech-like test signal: two tones with a slow loudness swing, one second long.
std::vector<std::int16_t> testSignal(int rate) {
    std::vector<std::int16_t> samples(static_cast<std::size_t>(rate));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        const double value = (0.5 + 0.5 * std::sin(2 * std::numbers::pi * 3 * t)) *
                             (9000 * std::sin(2 * std::numbers::pi * 220 * t) +
                              3000 * std::sin(2 * std::numbers::pi * 1700 * t));
        samples[i] = static_cast<std::int16_t>(std::lround(value));
    }
    return samples;
}

void appendThroughput(benchmark::State& state) {
    const int rate = static_cast<int>(state.range(0));
    const int frameMilliseconds = static_cast<int>(state.range(1));
    const auto frames = static_cast<std::size_t>(rate * frameMilliseconds / 1000);
    const bool drained = state.range(2) != 0;
    const auto signal = testSignal(rate);

    std::shared_ptr<SimulatedRecognisers> platform =
        drained ? SimulatedRecognisers::fromScenario(nlohmann::json::object())
                : std::make_shared<IdleRecognisers>();
    auto transcriber = std::make_unique<SpeakerTranscriber>(*platform, TranscriptSpeaker::local,
                                                            Locale{"de_DE"}, Recogniser::general);
    transcriber->start();

    std::size_t offset = 0;
    std::int64_t appended = 0;
    for (auto _ : state) {
        transcriber->append(signal.data() + offset, static_cast<std::int64_t>(frames), rate);
        offset = (offset + frames) % (signal.size() - frames + 1);
        appended += static_cast<std::int64_t>(frames);
    }
    transcriber->finish();

    const double audioSeconds = static_cast<double>(appended) / rate;
    state.counters["xRealTime"] = benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate);
    state.counters["levels"] = static_cast<double>(transcriber->levels().size());
    if (drained) {
        state.counters["receivedSeconds"] =
            static_cast<double>(platform->receivedAudio(0).frames) / 16000;
    }
}

BENCHMARK(appendThroughput)
    ->ArgNames({"rate", "frameMs", "drained"})
    ->ArgsProduct({{48000, 8000}, {10, 100}, {1, 0}})
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
