// The whisper engine end to end, on a generated random-weight model (its words mean nothing, so
// these check structure: times, finality, text encoding, where results may appear) and on the
// real Silero voice activity model with German speech from espeak-ng.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <thread>

#include "base/Utf8Text.h"
#include "speech/whisper/UtteranceSegmenter.h"
#include "speech/whisper/VoiceActivityDetector.h"
#include "speech/whisper/WhisperEngineError.h"
#include "speech/whisper/WhisperRecognisers.h"
#include "tests/whisper/SideTranscription.h"
#include "tests/whisper/SpokenGerman.h"

namespace transcriber {
namespace {

// Decoded like a model fine-tuned for cut encoder windows, the cheap live path.
const WhisperModelPaths testModels{WHISPER_TEST_MODEL, VOICE_ACTIVITY_MODEL, true};
const std::vector<std::string> twoSentences = {
    "Guten Tag, hier spricht Anna Schmidt von der Stadtverwaltung.",
    "Können Sie mich bitte morgen früh zurückrufen?"};

const Recording& twoSentencesWithPauses() {
    static const Recording recording = recordingWithPauses(twoSentences, 2.0);
    return recording;
}

bool isFinal(const SpeechResult& r) { return r.resultsFinalizationTime >= r.range.end; }

void expectWellFormed(const std::vector<SpeechResult>& results, const Recording& recording) {
    double previousFinalEnd = 0.0;
    for (const SpeechResult& r : results) {
        SCOPED_TRACE(r.text);
        EXPECT_FALSE(r.text.empty());
        EXPECT_EQ(validUtf8(r.text), r.text);
        EXPECT_LE(0.0, r.range.start);
        EXPECT_LE(r.range.start, r.range.end);
        EXPECT_LE(r.range.end, recording.seconds());
        // Only where someone spoke (with the 200 ms of context kept around speech).
        const bool inSpeech = std::any_of(
            recording.spoken.begin(), recording.spoken.end(), [&](const SpokenStretch& s) {
                return r.range.start >= s.start - 0.3 && r.range.end <= s.end + 0.3;
            });
        EXPECT_TRUE(inSpeech) << r.range.start << "-" << r.range.end;
        if (isFinal(r)) {
            EXPECT_GE(r.range.start, previousFinalEnd - 1e-9);  // finals never overlap or go back
            previousFinalEnd = r.range.end;
        }
    }
}

TEST(WhisperVoiceActivity, FindsExactlyTheTwoSpokenStretchesOfGermanSpeechWithPauses) {
    const Recording& recording = twoSentencesWithPauses();
    VoiceActivityDetector detector(testModels.voiceActivity);
    UtteranceSegmenter segmenter;
    std::vector<UtteranceEvent> finals;
    const auto keepFinals = [&](const std::vector<UtteranceEvent>& events) {
        for (const auto& e : events) {
            if (e.kind == UtteranceEvent::Kind::final) {
                finals.push_back(e);
            }
        }
    };
    // Fed in uneven pieces: the detector's state carries over between calls.
    const std::span<const float> all(recording.samples);
    for (std::size_t at = 0; at < all.size(); at += 4096) {
        for (float p : detector.speechProbabilities(
                 all.subspan(at, std::min<std::size_t>(4096, all.size() - at)))) {
            keepFinals(segmenter.push(p));
        }
    }
    keepFinals(segmenter.finish(static_cast<std::int64_t>(all.size())));

    ASSERT_EQ(finals.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const double start = static_cast<double>(finals[i].start) / 16000.0;
        const double end = static_cast<double>(finals[i].end) / 16000.0;
        const SpokenStretch spoken = recording.spoken[i];
        EXPECT_GT(start, spoken.start - 0.35);
        EXPECT_LT(end, spoken.end + 0.35);
        EXPECT_LT(start, spoken.start + 0.3);  // espeak-ng's own lead-in is short
        EXPECT_GT(end, spoken.end - 0.3);
    }
}

// Leaves freed heap blocks full of NaN behind, so that memory a new detector takes from the heap
// without clearing it is poisoned.
void poisonFreedHeapMemory() {
    std::vector<void*> blocks;
    for (std::size_t size = 256; size <= 4096; size += 16) {
        for (int i = 0; i < 20; ++i) {
            void* block = nullptr;
            if (posix_memalign(&block, 64, size) != 0) {
                continue;
            }
            std::fill_n(static_cast<float*>(block), size / sizeof(float),
                        std::numeric_limits<float>::quiet_NaN());
            blocks.push_back(block);
        }
    }
    for (void* block : blocks) {
        std::free(block);
    }
}

TEST(WhisperVoiceActivity, StartsFromSilenceWhateverTheMemoryHeldBefore) {
    const Recording& recording = twoSentencesWithPauses();
    for (int attempt = 0; attempt < 5; ++attempt) {
        poisonFreedHeapMemory();
        VoiceActivityDetector detector(testModels.voiceActivity);
        const std::vector<float> probabilities = detector.speechProbabilities(recording.samples);
        ASSERT_TRUE(std::none_of(probabilities.begin(), probabilities.end(),
                                 [](float p) { return std::isnan(p); }));
        EXPECT_GT(*std::max_element(probabilities.begin(), probabilities.end()), 0.9f);
    }
}

// Both recognisers: the general one and dictation with its cheaper live policy.
TEST(WhisperEngine, ResultsLieInsideTheSpokenStretchesWithValidTextAndConsistentFinality) {
    auto platform = makeWhisperRecognisers(testModels);
    const Recording& recording = twoSentencesWithPauses();
    for (const Recogniser recogniser : {Recogniser::general, Recogniser::dictation}) {
        SCOPED_TRACE(recogniser == Recogniser::dictation ? "dictation" : "general");
        const auto results = transcribeSide(*platform, recording.samples, recogniser);
        expectWellFormed(results, recording);
        // Every utterance ends in final results finalized up to its end.
        for (const SpokenStretch& spoken : recording.spoken) {
            EXPECT_TRUE(std::any_of(results.begin(), results.end(), [&](const SpeechResult& r) {
                return isFinal(r) && r.range.start >= spoken.start - 0.3 &&
                       r.resultsFinalizationTime <= spoken.end + 0.3 &&
                       r.resultsFinalizationTime > spoken.end - 0.3;
            }));
        }
        ASSERT_FALSE(results.empty());
        EXPECT_TRUE(isFinal(results.back()));
    }
}

TEST(WhisperEngine, SilenceAndNoiseAreNeverDecoded) {
    auto platform = makeWhisperRecognisers(testModels);
    std::vector<float> quiet(16000 * 4, 0.0f);
    std::uint32_t state = 12345;
    for (int i = 0; i < 16000 * 3; ++i) {  // faint white noise
        state = state * 1664525u + 1013904223u;
        quiet.push_back(static_cast<float>(state >> 8) / 16777216.0f * 0.02f - 0.01f);
    }
    EXPECT_TRUE(transcribeSide(*platform, quiet).empty());
}

TEST(WhisperEngine, EndOfInputFinalizesTheOpenUtterance) {
    auto platform = makeWhisperRecognisers(testModels);
    Recording recording;
    recording.samples =
        spokenGerman(twoSentences[0]);  // speech up to the last sample, no pause after
    recording.spoken.push_back({0.0, recording.seconds()});
    const auto results = transcribeSide(*platform, recording.samples);
    expectWellFormed(results, recording);
    ASSERT_FALSE(results.empty());
    EXPECT_TRUE(isFinal(results.back()));
    EXPECT_NEAR(results.back().resultsFinalizationTime, recording.seconds(), 0.05);
}

TEST(WhisperEngine, BothSidesShareOneModelAndDecodeAtTheSameTime) {
    auto platform = makeWhisperRecognisers(testModels);
    const Recording& recording = twoSentencesWithPauses();
    std::vector<SpeechResult> local, remote;
    std::thread localSide([&] { local = transcribeSide(*platform, recording.samples); });
    std::thread remoteSide([&] { remote = transcribeSide(*platform, recording.samples); });
    localSide.join();
    remoteSide.join();
    expectWellFormed(local, recording);
    expectWellFormed(remote, recording);
    EXPECT_FALSE(local.empty());
    EXPECT_FALSE(remote.empty());
}

TEST(WhisperEngine, ClosingAStreamStopsAtOnceWithoutFurtherResults) {
    auto platform = makeWhisperRecognisers(testModels);
    auto stream = platform->openStream(Recogniser::general, Locale{"de_DE"});
    std::atomic<int> delivered{0};
    stream->start([&](const SpeechResult&) { ++delivered; });
    const Recording& recording = twoSentencesWithPauses();
    for (int copy = 0; copy < 3; ++copy) {
        stream->accept({{16000.0, SampleFormat::float32}, recording.samples});
    }
    stream.reset();  // the input was never finished
    const int atClose = delivered.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(delivered.load(), atClose);
}

TEST(WhisperRecognisers, AnswersForGermanAndTheLanguagesWhisperKnows) {
    auto platform = makeWhisperRecognisers(testModels);
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"de_DE", "de_DE"},      {"de", "de_DE"},        {"de_AT", "de_DE"},
        {"de-CH", "de_DE"},      {"fr_FR", "fr_FR"},     {"en-us", "en_US"},
        {"xx_XX", std::nullopt}, {"auto", std::nullopt}, {"", std::nullopt}};
    for (const Recogniser recogniser : {Recogniser::general, Recogniser::dictation}) {
        for (const auto& [wanted, answer] : cases) {
            const auto supported = platform->supportedLocale(recogniser, Locale{wanted});
            EXPECT_EQ(supported ? std::optional(supported->identifier) : std::nullopt, answer)
                << wanted;
        }
        EXPECT_EQ(platform->openStream(recogniser, Locale{"de_DE"})->inputFormat(),
                  (AudioFormat{16000.0, SampleFormat::float32}));
        EXPECT_EQ(platform->assetStatus(recogniser), AssetStatus::installed);
        platform->installAssets(recogniser);  // nothing missing: returns at once
    }
}

TEST(WhisperRecognisers, MissingOrBrokenModelsFailWithGermanDescriptions) {
    const std::filesystem::path broken =
        std::filesystem::path(testing::TempDir()) / "broken-whisper-model.bin";
    std::ofstream(broken) << "kein Modell";
    const std::pair<WhisperModelPaths, std::string> cases[] = {
        {{"/nonexistent/model.bin", testModels.voiceActivity},
         "Das Sprachmodell ist nicht installiert."},
        {{broken, testModels.voiceActivity}, "Das Sprachmodell konnte nicht geladen werden."},
        {{testModels.recogniser, broken}, "Das Sprachmodell konnte nicht geladen werden."},
    };
    for (const auto& [paths, description] : cases) {
        auto platform = makeWhisperRecognisers(paths);
        auto stream = platform->openStream(Recogniser::general, Locale{"de_DE"});
        try {
            stream->start([](const SpeechResult&) {});
            ADD_FAILURE() << "started with " << paths.recogniser << " " << paths.voiceActivity;
        } catch (const DescribedError& error) {
            EXPECT_EQ(error.what(), description);
        }
    }
    auto missing = makeWhisperRecognisers(
        WhisperModelPaths{"/nonexistent/model.bin", testModels.voiceActivity});
    EXPECT_EQ(missing->assetStatus(Recogniser::general), AssetStatus::unsupported);
}

}  // namespace
}  // namespace transcriber
