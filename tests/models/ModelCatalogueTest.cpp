#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include "models/FileChecksum.h"
#include "models/ModelCatalogue.h"
#include "models/ModelSourcePolicy.h"
#include "tests/models/AssetTestSupport.h"

namespace transcriber {
namespace {

const std::filesystem::path testModels = std::filesystem::path(TEST_MODELS_DIR);

TEST(ModelCatalogueTest, StandardCatalogueHasTheSpeechDictationAndSummarySetsFromHttps) {
    const ModelCatalogue catalogue = ModelCatalogue::standard();
    const ModelSet* speech = catalogue.find(ModelCatalogue::speechSetId);
    ASSERT_NE(speech, nullptr);
    ASSERT_NE(speech->file(ModelRole::recogniser), nullptr);
    const ModelFile* vad = speech->file(ModelRole::voiceActivity);
    ASSERT_NE(vad, nullptr);
    EXPECT_EQ(vad->size, 885'098U);
    const ModelSet* dictation = catalogue.find(ModelCatalogue::dictationSetId);
    ASSERT_NE(dictation, nullptr);
    ASSERT_NE(dictation->file(ModelRole::recogniser), nullptr);
    EXPECT_NE(dictation->file(ModelRole::recogniser)->name,
              speech->file(ModelRole::recogniser)->name);
    ASSERT_NE(dictation->file(ModelRole::voiceActivity), nullptr);
    EXPECT_EQ(*dictation->file(ModelRole::voiceActivity), *vad);
    const ModelSet* summary = catalogue.find(ModelCatalogue::summarySetId);
    ASSERT_NE(summary, nullptr);
    ASSERT_NE(summary->file(ModelRole::languageModel), nullptr);
    EXPECT_TRUE(dictation->file(ModelRole::recogniser)->trainedForCutWindows);
    for (const ModelSet& set : catalogue.sets()) {
        for (const ModelFile& file : set.files) {
            EXPECT_TRUE(file.url.starts_with("https://")) << file.url;
            EXPECT_TRUE(file.url.ends_with("/" + file.name)) << file.url;
            EXPECT_EQ(file.algorithm, ChecksumAlgorithm::sha256);
        }
    }
    EXPECT_EQ(catalogue.find("nonexistent"), nullptr);
}

// A file replaced upstream must never break new installs: every repository URL names a fixed
// revision. The only other source is FUTO's own download address for its fine-tuned recognisers,
// which it publishes nowhere versioned; their pinned size and checksum guard those bytes.
TEST(ModelCatalogueTest, EveryStandardUrlPinsARepositoryRevision) {
    const ModelCatalogue catalogue = ModelCatalogue::standard();
    for (const ModelSet& set : catalogue.sets()) {
        for (const ModelFile& file : set.files) {
            if (file.url.starts_with("https://voiceinput.futo.org/VoiceInput/")) {
                EXPECT_TRUE(file.trainedForCutWindows) << file.url;
                continue;
            }
            ASSERT_TRUE(file.url.starts_with("https://huggingface.co/")) << file.url;
            const std::size_t at = file.url.find("/resolve/");
            ASSERT_NE(at, std::string::npos) << file.url;
            const std::string revision =
                file.url.substr(at + 9, file.url.find('/', at + 9) - at - 9);
            EXPECT_EQ(revision.size(), 40U) << file.url;
            EXPECT_EQ(revision.find_first_not_of("0123456789abcdef"), std::string::npos)
                << file.url;
        }
    }
}

// The default recogniser is fine-tuned for cut windows, so live decoding may cut the window; the
// large alternative is a standard checkpoint and must get the whole window.
TEST(ModelCatalogueTest, OnlyTheFineTunedRecogniserIsMarkedForCutWindows) {
    const ModelCatalogue catalogue = ModelCatalogue::standard();
    EXPECT_TRUE(catalogue.find(ModelCatalogue::speechSetId)
                    ->file(ModelRole::recogniser)
                    ->trainedForCutWindows);
    EXPECT_FALSE(
        catalogue.find("speech-large-v3-turbo")->file(ModelRole::recogniser)->trainedForCutWindows);
}

TEST(ModelCatalogueTest, TheLargeRecogniserStandsInForTheSpeechSet) {
    const ModelCatalogue catalogue = ModelCatalogue::standard();
    const ModelSet* large = catalogue.find("speech-large-v3-turbo");
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(large->alternativeTo, ModelCatalogue::speechSetId);
    EXPECT_EQ(*large->file(ModelRole::voiceActivity),
              *catalogue.find(ModelCatalogue::speechSetId)->file(ModelRole::voiceActivity));
}

// The pinned values must describe the real file, not just look like a checksum.
TEST(ModelCatalogueTest, PinnedVoiceActivityChecksumMatchesTheRealModel) {
    const std::filesystem::path real = testModels / "ggml-silero-v6.2.0.bin";
    const ModelCatalogue catalogue = ModelCatalogue::standard();
    const ModelFile* vad = catalogue.find("speech")->file(ModelRole::voiceActivity);
    EXPECT_EQ(std::filesystem::file_size(real), vad->size);
    EXPECT_EQ(fileChecksum(real, vad->algorithm), vad->checksum);
}

TEST(ModelCatalogueTest, FileChecksumMatchesKnownDigests) {
    test::TemporaryDirectory directory;
    test::writeFile(directory.path() / "abc", "abc");
    EXPECT_EQ(fileChecksum(directory.path() / "abc", ChecksumAlgorithm::sha1),
              "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(fileChecksum(directory.path() / "abc", ChecksumAlgorithm::sha256),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(fileChecksum(directory.path() / "missing", ChecksumAlgorithm::sha256), std::nullopt);
}

TEST(ModelCatalogueTest, OnlyHttpsOrLoopbackHttpSourcesAreAccepted) {
    const struct {
        const char* url;
        bool accepted;
    } cases[] = {
        {"https://huggingface.co/a/b.bin", true},
        {"http://127.0.0.1:8080/a.bin", true},
        {"http://localhost/a.bin", true},
        {"http://[::1]:9/a.bin", true},
        {"http://huggingface.co/a/b.bin", false},
        {"http://127.0.0.1.example.org/a.bin", false},
        {"ftp://127.0.0.1/a.bin", false},
        {"file:///etc/passwd", false},
        {"not a url", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isAcceptedModelUrl(c.url), c.accepted) << c.url;
    }
}

TEST(ModelCatalogueTest, RejectsUnsafeOrMalformedEntries) {
    const ModelFile good{"model.bin", "https://example.org/model.bin", 10,
                         ChecksumAlgorithm::sha256, std::string(64, 'a')};
    auto with = [&](auto change) {
        ModelFile file = good;
        change(file);
        return file;
    };
    const std::vector<ModelFile> badFiles{
        with([](ModelFile& f) { f.name = "../model.bin"; }),
        with([](ModelFile& f) { f.name = "sub/model.bin"; }),
        with([](ModelFile& f) { f.name = ""; }),
        with([](ModelFile& f) { f.name = ".hidden"; }),
        with([](ModelFile& f) { f.name = "model.bin.partial"; }),
        with([](ModelFile& f) { f.url = "http://example.org/model.bin"; }),
        with([](ModelFile& f) { f.size = 0; }),
        with([](ModelFile& f) { f.checksum = std::string(40, 'a'); }),
        with([](ModelFile& f) { f.checksum = std::string(64, 'A'); }),
    };
    EXPECT_NO_THROW(ModelCatalogue({ModelSet{"set", "", {good}}}));
    for (const ModelFile& bad : badFiles) {
        EXPECT_THROW(ModelCatalogue({ModelSet{"set", "", {bad}}}), std::invalid_argument)
            << bad.name << " " << bad.url;
    }
    // Sets may share a file only with identical pins; a set has one file per role.
    EXPECT_NO_THROW(ModelCatalogue({ModelSet{"a", "", {good}}, ModelSet{"b", "", {good}}}));
    const ModelFile otherBytes = with([](ModelFile& f) { f.checksum = std::string(64, 'b'); });
    EXPECT_THROW(ModelCatalogue({ModelSet{"a", "", {good}}, ModelSet{"b", "", {otherBytes}}}),
                 std::invalid_argument);
    const ModelFile secondRecogniser = with([](ModelFile& f) { f.name = "second.bin"; });
    EXPECT_THROW(ModelCatalogue({ModelSet{"a", "", {good, secondRecogniser}}}),
                 std::invalid_argument);
    EXPECT_THROW(ModelCatalogue({ModelSet{"../a", "", {good}}}), std::invalid_argument);
    // A stand-in names a set that stands for itself.
    EXPECT_NO_THROW(ModelCatalogue({ModelSet{"a", "", {good}}, ModelSet{"b", "", {good}, "a"}}));
    EXPECT_THROW(ModelCatalogue({ModelSet{"a", "", {good}}, ModelSet{"b", "", {good}, "c"}}),
                 std::invalid_argument);
    EXPECT_THROW(ModelCatalogue({ModelSet{"a", "", {good}}, ModelSet{"b", "", {good}, "a"},
                                 ModelSet{"c", "", {good}, "b"}}),
                 std::invalid_argument);
}

}  // namespace
}  // namespace transcriber
