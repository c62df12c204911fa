#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "speech/SpeakerTranscriber.h"
#include "tests/speech/SpeechTestSupport.h"

namespace transcriber {
namespace {

using testing::appendInChunks;
using testing::platformFrom;
using testing::sine;
using testing::startedTranscriber;

TEST(LevelMeteringTest, OneEntryPerTenthOfASecondAcrossChunkBorders) {
    auto transcriber = startedTranscriber(*platformFrom("{}"));
    const std::vector<std::int16_t> chunk(480, -1200);
    for (int call = 1; call <= 25; ++call) {
        transcriber->append(chunk.data(), 480, 48000);
        EXPECT_EQ(transcriber->levels().size(), static_cast<std::size_t>(call / 10))
            << "after call " << call;
    }
    transcriber->finish();
    EXPECT_EQ(transcriber->levels(),
              (std::vector<float>{1200, 1200}));  // the open half bucket is never added
}

TEST(LevelMeteringTest, ABucketEndsMidChunkAndTheRestStartsTheNext) {
    auto transcriber = startedTranscriber(*platformFrom("{}"));
    // 100 Hz: buckets of 10 samples. 7 + 7 samples: the first bucket ends at the 3rd sample of
    // the second chunk.
    const std::vector<std::int16_t> first{3, 3, 3, 3, 3, 3, 3};
    const std::vector<std::int16_t> second{3, 3, 3, 4, 4, 4, 4};
    transcriber->append(first.data(), 7, 100);
    transcriber->append(second.data(), 7, 100);
    const std::vector<std::int16_t> third{4, 4, 4, 4, 4, 4};
    transcriber->append(third.data(), 6, 100);
    ASSERT_EQ(transcriber->levels().size(), 2U);
    EXPECT_FLOAT_EQ(transcriber->levels()[0], 3);
    EXPECT_FLOAT_EQ(transcriber->levels()[1], 4);

    // Root mean square, not mean of magnitudes: 5 and -5 then 0 ... gives sqrt(50/10).
    const std::vector<std::int16_t> mixed{5, -5, 0, 0, 0, 0, 0, 0, 0, 0};
    transcriber->append(mixed.data(), 10, 100);
    ASSERT_EQ(transcriber->levels().size(), 3U);
    EXPECT_FLOAT_EQ(transcriber->levels()[2], std::sqrt(5.0F));
    transcriber->finish();
}

TEST(LevelMeteringTest, BelowTwentyHertzEverySampleIsAnEntry) {
    auto transcriber = startedTranscriber(*platformFrom("{}"));
    const std::vector<std::int16_t> samples{-32768, 7, 0};
    transcriber->append(samples.data(), 3, 19.9);
    EXPECT_EQ(transcriber->levels(), (std::vector<float>{32768, 7, 0}));
    transcriber->finish();
}

TEST(LevelMeteringTest, ChunksBeforeStartAfterFinishOrEmptyChangeNothing) {
    auto platform = platformFrom("{}");
    auto transcriber = std::make_unique<SpeakerTranscriber>(*platform, TranscriptSpeaker::local,
                                                            Locale{"de_DE"}, Recogniser::general);
    const std::vector<std::int16_t> samples(4800, 1000);
    transcriber->append(samples.data(), 4800, 48000);
    transcriber->start();
    // A chunk of no samples does not even set the bucket length: 10 Hz would close a bucket
    // with the very next sample.
    transcriber->append(samples.data(), 0, 10);
    transcriber->append(samples.data(), -5, 10);
    transcriber->append(samples.data(), 4799, 48000);
    EXPECT_TRUE(transcriber->levels().empty());
    transcriber->append(samples.data(), 1, 48000);
    EXPECT_EQ(transcriber->levels().size(), 1U);
    transcriber->finish();
    const auto received = platform->receivedAudio(0).frames;
    transcriber->append(samples.data(), 4800, 48000);
    EXPECT_EQ(transcriber->levels().size(), 1U);
    EXPECT_EQ(platform->receivedAudio(0).frames, received);
    EXPECT_EQ(received, 1600);
}

struct ConversionCase {
    const char* name;
    const char* scenario;
    double sourceRate;
    std::size_t chunk;
    double targetRate;
};

class ConversionTest : public ::testing::TestWithParam<ConversionCase> {};

// The resampler holds samples back between chunks; finish() must flush them, so the stream
// receives the whole duration, at the right level and in its own format.
TEST_P(ConversionTest, DeliversTheWholeDurationInTheStreamFormat) {
    const auto& param = GetParam();
    auto platform = platformFrom(param.scenario);
    auto transcriber = startedTranscriber(*platform);
    const double seconds = 1.5;
    appendInChunks(*transcriber, sine(param.sourceRate, seconds, 16384), param.chunk,
                   param.sourceRate);
    transcriber->finish();

    const ReceivedAudio received = platform->receivedAudio(0);
    EXPECT_NEAR(static_cast<double>(received.frames), seconds * param.targetRate, 2);
    EXPECT_EQ(received.unitsInOtherFormats, 0);
    EXPECT_TRUE(received.inputEnded);
    // A sine at half scale has a mean square of 0.125; the resampler's edges cost a little.
    EXPECT_NEAR(received.sumOfSquares / static_cast<double>(received.frames), 0.125, 0.004);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConversionTest,
    ::testing::Values(
        ConversionCase{"From48kIn10ms", "{}", 48000, 480, 16000},
        ConversionCase{"From48kIn100ms", "{}", 48000, 4800, 16000},
        ConversionCase{"From8k", "{}", 8000, 160, 16000},
        ConversionCase{"From44k1", "{}", 44100, 441, 16000},
        ConversionCase{"SameRate", "{}", 16000, 160, 16000},
        ConversionCase{
            "ToInt16At24k",
            R"({"local": {"audioFormat": {"sampleRate": 24000, "sampleFormat": "int16"}}})", 48000,
            960, 24000}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(ConversionTest, ARateChangeFlushesTheOldConverterFirst) {
    auto platform = platformFrom("{}");
    auto transcriber = startedTranscriber(*platform);
    appendInChunks(*transcriber, sine(48000, 0.5, 16384), 480, 48000);
    appendInChunks(*transcriber, sine(8000, 0.5, 16384), 80, 8000);
    appendInChunks(*transcriber, sine(48000, 0.5, 16384), 480, 48000);
    transcriber->finish();
    EXPECT_NEAR(static_cast<double>(platform->receivedAudio(0).frames), 1.5 * 16000, 6);
}

// Rates that cannot be converted lose their audio silently; where a bucket length exists the
// samples are still metered, otherwise the chunk leaves no trace. Valid audio before and after
// goes through unharmed.
TEST(ConversionTest, UnusableRatesDropTheChunkAndNothingElse) {
    struct Case {
        double rate;
        std::size_t levelsAdded;
    };
    const double infinity = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {0, 100},       {-48000, 100},
        {-0.0, 100},    {infinity, 0},
        {-infinity, 0}, {std::nan(""), 0},
        {1e300, 0},     {std::numeric_limits<double>::denorm_min(), 100},
        {1e17, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        auto platform = platformFrom("{}");
        auto transcriber = startedTranscriber(*platform);
        const auto audio = sine(48000, 0.2, 16384);
        appendInChunks(*transcriber, audio, 4800, 48000);
        const std::vector<std::int16_t> odd(100, 500);
        transcriber->append(odd.data(), 100, c.rate);
        appendInChunks(*transcriber, audio, 4800, 48000);
        transcriber->finish();
        EXPECT_EQ(transcriber->levels().size(), 4 + c.levelsAdded);
        EXPECT_NEAR(static_cast<double>(platform->receivedAudio(0).frames), 0.4 * 16000, 4);
    }
}

// A source up to 8 times below the stream's rate or 1024 times above it is converted; beyond
// that the chunk is metered but dropped: far below, a wrong unit (16 for 16000) would multiply
// the audio a thousandfold; far above, the resampler cannot be set up in reasonable time.
TEST(ConversionTest, ExtremeButFiniteRates) {
    struct Case {
        double rate;
        double expectedFrames;
    };
    const Case cases[] = {{2000, 48 * 8.0},        {1999, 0}, {16, 0},  {15.625, 0},
                          {16384000, 48 / 1024.0}, {1e9, 0},  {1e15, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        auto platform = platformFrom("{}");
        auto transcriber = startedTranscriber(*platform);
        const std::vector<std::int16_t> samples(48, 500);
        transcriber->append(samples.data(), 48, c.rate);
        transcriber->finish();
        EXPECT_TRUE(platform->receivedAudio(0).inputEnded);
        EXPECT_NEAR(static_cast<double>(platform->receivedAudio(0).frames), c.expectedFrames, 2);
    }
}

}  // namespace
}  // namespace transcriber
