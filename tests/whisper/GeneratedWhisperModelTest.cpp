// Models from the generator as the real engine sees them: the shapes' vocabularies and mel bands
// (on scaled-down copies, narrow and shallow, so that they load and decode in seconds; the full
// large-v3-turbo size is left to the call benchmark), and the mel filterbank computed for shapes
// whose band count the vocabulary source lacks.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engines/whisper-model/MelFilters.h"
#include "engines/whisper-model/WhisperModelWriter.h"
#include "speech/whisper/WhisperModel.h"
#include "speech/whisper/WhisperRecognisers.h"
#include "tests/whisper/SideTranscription.h"
#include "tests/whisper/SpokenGerman.h"
#include "whisper.h"

namespace transcriber {
namespace {

// The header's 11 fields after the magic, then the filters' band and bin counts.
constexpr std::streamoff melBandsAt = 4 + 11 * 4;

struct StoredFilters {
    std::int32_t bands = 0, bins = 0;
    std::vector<float> values;
};

StoredFilters storedFilters(const std::filesystem::path& model) {
    std::ifstream in(model, std::ios::binary);
    in.seekg(melBandsAt);
    StoredFilters filters;
    in.read(reinterpret_cast<char*>(&filters.bands), sizeof filters.bands);
    in.read(reinterpret_cast<char*>(&filters.bins), sizeof filters.bins);
    filters.values.resize(static_cast<std::size_t>(filters.bands * filters.bins));
    in.read(reinterpret_cast<char*>(filters.values.data()),
            static_cast<std::streamsize>(filters.values.size() * sizeof(float)));
    EXPECT_TRUE(in) << model;
    return filters;
}

// A published shape, narrowed to 64 wide and 2 layers; vocabulary, bands and contexts kept.
std::filesystem::path scaledDownModel(const std::string& shapeName) {
    WhisperModelShape shape = *whisperModelShape(shapeName);
    shape.audioState = shape.textState = 64;
    shape.audioHeads = shape.textHeads = 2;
    shape.audioLayers = shape.textLayers = 2;
    const auto file = std::filesystem::temp_directory_path() /
                      ("generated-whisper-" + shapeName + "-" + std::to_string(getpid()) + ".bin");
    writeRandomWhisperModel(VOCABULARY_SOURCE, file, {shape, GGML_FTYPE_MOSTLY_Q5_0, 3});
    return file;
}

TEST(WhisperMelFilters, ComputedFilterbankMatchesTheOneWhisperShips) {
    const StoredFilters shipped = storedFilters(VOCABULARY_SOURCE);
    ASSERT_EQ(shipped.bands, 80);
    ASSERT_EQ(shipped.bins, whisperFftBins);
    const std::vector<float> computed = whisperMelFilters(80);
    ASSERT_EQ(computed.size(), shipped.values.size());
    float largest = 0.0f, worst = 0.0f;
    for (std::size_t i = 0; i < computed.size(); ++i) {
        largest = std::max(largest, shipped.values[i]);
        worst = std::max(worst, std::abs(computed[i] - shipped.values[i]));
    }
    EXPECT_LT(worst, largest * 1e-6f);  // a float rounding apart
}

// The engine names the tokens past the file's list itself, their ids placed by the header's
// vocabulary size: large-v3's 100th language moves every task and timestamp token up by one.
struct ShapeCase {
    std::string shape;
    int vocabulary, melBands;
    whisper_token transcribe, firstTimestamp;
};

TEST(GeneratedWhisperModel, EngineLoadsEachVocabularyWithItsSpecialTokensAndMelBands) {
    const std::vector<ShapeCase> cases = {
        {"small", 51865, 80, 50359, 50364},
        {"large-v3-turbo", 51866, 128, 50360, 50365},
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(c.shape);
        const auto file = scaledDownModel(c.shape);
        const auto model = WhisperModel::load(file);
        whisper_context* context = model->context();
        EXPECT_EQ(whisper_n_vocab(context), c.vocabulary);
        EXPECT_EQ(whisper_model_n_mels(context), c.melBands);
        EXPECT_EQ(whisper_model_n_audio_ctx(context), 1500);
        EXPECT_EQ(whisper_model_n_text_ctx(context), 448);
        EXPECT_TRUE(whisper_is_multilingual(context));
        EXPECT_EQ(whisper_token_eot(context), 50257);
        EXPECT_EQ(whisper_token_sot(context), 50258);
        EXPECT_EQ(whisper_token_lang(context, whisper_lang_id("de")), 50261);
        EXPECT_EQ(whisper_token_transcribe(context), c.transcribe);
        EXPECT_EQ(whisper_token_beg(context), c.firstTimestamp);
        // The last token is the last timestamp, 30 s: nothing left over, nothing missing.
        EXPECT_STREQ(whisper_token_to_str(context, c.vocabulary - 1), "[_TT_1500]");
        EXPECT_EQ(storedFilters(file).bands, c.melBands);
        std::filesystem::remove(file);
    }
}

TEST(GeneratedWhisperModel, FilterbankOfAnotherBandCountIsComputedNotCopied) {
    const auto file = scaledDownModel("large-v3-turbo");
    const StoredFilters stored = storedFilters(file);
    std::filesystem::remove(file);
    EXPECT_EQ(stored.bins, whisperFftBins);
    EXPECT_EQ(stored.values, whisperMelFilters(128));
}

// Decoded with the whole 30 s window, as the large-v3-turbo speech set is.
TEST(GeneratedWhisperModel, LargeV3TurboShapeDecodesGermanSpeechThroughTheRecogniser) {
    const auto file = scaledDownModel("large-v3-turbo");
    auto recognisers = makeWhisperRecognisers(WhisperModelPaths{file, VOICE_ACTIVITY_MODEL, false});
    const std::vector<float> samples =
        spokenGerman("Guten Tag, hier spricht Anna Schmidt von der Stadtverwaltung.");
    const double seconds = static_cast<double>(samples.size()) / 16000.0;
    const std::vector<SpeechResult> results = transcribeSide(*recognisers, samples);
    std::filesystem::remove(file);
    ASSERT_FALSE(results.empty());
    EXPECT_FALSE(results.back().text.empty());
    EXPECT_GE(results.back().resultsFinalizationTime, results.back().range.end);
    EXPECT_NEAR(results.back().resultsFinalizationTime, seconds, 0.05);
}

}  // namespace
}  // namespace transcriber
