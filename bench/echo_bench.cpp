// Time of the echo filter on long synthetic calls: half local, half remote phrases of 1 to 6 s
// with 5 to 15 words, a quarter of the local phrases echoing the remote phrase before them, a
// recording notice at the start and level series for the whole call.

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "transcript/TranscriptSegment.h"

namespace {

using transcriber::EchoContext;
using transcriber::TranscriptSegment;
using transcriber::TranscriptSpeaker;

class SyntheticCall {
  public:
    explicit SyntheticCall(std::size_t segmentCount) {
        makeVocabulary();
        double time = 8.0;  // after the notice
        while (segments_.size() < segmentCount) {
            const double remoteLength = seconds(1.0, 6.0);
            const std::string remoteText = phrase();
            segments_.push_back({TranscriptSpeaker::remote, time, time + remoteLength, remoteText});
            if (segments_.size() == segmentCount) {
                break;
            }
            const bool echo = pick(4) == 0;
            const double localStart = echo ? time + 0.2 : time + remoteLength + seconds(0.2, 1.5);
            const double localLength = echo ? remoteLength : seconds(1.0, 6.0);
            segments_.push_back({TranscriptSpeaker::local, localStart, localStart + localLength,
                                 echo ? remoteText : phrase()});
            time = localStart + localLength + seconds(0.2, 1.5);
        }
        const auto tenths = static_cast<std::size_t>(time * 10.0) + 1;
        for (std::size_t i = 0; i < tenths; ++i) {
            localLevels_.push_back(static_cast<float>(pick(1500)));
            remoteLevels_.push_back(static_cast<float>(pick(6000)));
        }
    }

    const std::vector<TranscriptSegment>& segments() const { return segments_; }

    EchoContext context() const {
        constexpr double noticeSeconds = 7.5;
        return {TranscriptSegment::played(segments_, noticeSeconds), localLevels_, remoteLevels_,
                noticeSeconds};
    }

  private:
    int pick(int bound) { return std::uniform_int_distribution<int>(0, bound - 1)(random_); }
    double seconds(double low, double high) {
        return std::uniform_real_distribution<double>(low, high)(random_);
    }

    void makeVocabulary() {
        static const std::vector<std::string> syllables = {
            "ge",   "spräch", "ter",  "min",  "mor",  "gen", "an",  "ruf", "zu",
            "rück", "ver",    "trag", "rech", "nung", "grü", "ße",  "wo",  "che",
            "stra", "ße",     "bü",   "ro",   "kun",  "de",  "lie", "fer", "schein",
            "num",  "mer",    "hal",  "lo",   "dan",  "ke",  "bit", "te",  "öff"};
        for (int i = 0; i < 3000; ++i) {
            std::string word;
            const int count = 1 + pick(3);
            for (int s = 0; s < count; ++s) {
                word +=
                    syllables[static_cast<std::size_t>(pick(static_cast<int>(syllables.size())))];
            }
            vocabulary_.push_back(word);
        }
    }

    std::string phrase() {
        std::string text;
        const int words = 5 + pick(11);
        for (int i = 0; i < words; ++i) {
            if (i > 0) {
                text += pick(6) == 0 ? ", " : " ";
            }
            std::string word =
                vocabulary_[static_cast<std::size_t>(pick(static_cast<int>(vocabulary_.size())))];
            if (i == 0) {
                word[0] = static_cast<char>(word[0] - 'a' + 'A');
            }
            text += word;
        }
        return text + ".";
    }

    std::mt19937 random_{20261216};
    std::vector<std::string> vocabulary_;
    std::vector<TranscriptSegment> segments_;
    std::vector<float> localLevels_;
    std::vector<float> remoteLevels_;
};

void removingEchoes(benchmark::State& state) {
    const SyntheticCall call(static_cast<std::size_t>(state.range(0)));
    const EchoContext context = call.context();
    std::size_t kept = 0;
    for (auto _ : state) {
        const auto result = TranscriptSegment::removingEchoes(call.segments(), context);
        kept = result.size();
        benchmark::DoNotOptimize(result.data());
    }
    state.SetComplexityN(state.range(0));
    state.counters["removed"] = static_cast<double>(call.segments().size() - kept);
    state.counters["segments/s"] = benchmark::Counter(
        static_cast<double>(state.range(0)), benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(removingEchoes)
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);

}  // namespace

BENCHMARK_MAIN();
