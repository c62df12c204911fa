#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "summary/platform/GenerationError.h"
#include "summary/simulated/SimulatedLanguageModel.h"
#include "tests/models/AssetTestSupport.h"
#include "tool/StoredLanguageModel.h"

namespace transcriber {
namespace {

// An engine that records the sizes of the expected-request lists it is handed.
class ExpectingEngine : public SimulatedLanguageModel {
  public:
    void prepare(std::vector<SummaryRequest> requests) override {
        const std::lock_guard lock(mutex_);
        received_.push_back(requests.size());
    }
    std::vector<std::size_t> received() const {
        const std::lock_guard lock(mutex_);
        return received_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::size_t> received_;
};

// The summary set of a store whose only copy of the language model is a system-wide one without
// a remembered verdict, as a package would install it.
class StoredLanguageModelTest : public ::testing::Test {
  protected:
    AssetStore store() const {
        const ModelFile entry{"lm.gguf",
                              "https://example.org/lm.gguf",
                              model.size(),
                              ChecksumAlgorithm::sha256,
                              test::sha256Hex(model),
                              ModelRole::languageModel};
        return AssetStore(test::locationsIn(root.path()),
                          ModelCatalogue({ModelSet{"summary", "Test", {entry}}}));
    }

    // The engine as main makes it; records which file the inner engine was given.
    std::shared_ptr<SummaryEngine> engine() {
        return storedLanguageModel(store(), [this](const std::filesystem::path& file) {
            engineFiles.push_back(file);
            return std::make_shared<SimulatedLanguageModel>();
        });
    }

    // Hands the engine two lists while the call runs and ends the call; returns what the inner
    // engine got. Destruction waits for the file check.
    std::vector<std::size_t> expectedRequestsReachingTheEngine() {
        const auto engine = std::make_shared<ExpectingEngine>();
        {
            const auto languageModel = storedLanguageModel(
                store(), [&engine](const std::filesystem::path&) { return engine; });
            languageModel->prepare(std::vector<SummaryRequest>(1));
            languageModel->prepare(std::vector<SummaryRequest>(2));
        }
        return engine->received();
    }

    test::TemporaryDirectory root;
    std::string model = test::patternBytes(64 * 1024, 3);
    std::filesystem::path systemCopy = root.path() / "system" / "lm.gguf";
    std::vector<std::filesystem::path> engineFiles;
};

TEST_F(StoredLanguageModelTest, ASystemCopyIsReadOnlyWhenTheFirstSummaryNeedsIt) {
    test::writeFile(systemCopy, model);
    const auto languageModel = engine();
    EXPECT_EQ(engineFiles, std::vector{systemCopy});
    EXPECT_EQ(languageModel->unavailability(), std::nullopt);
    // Nothing was verified yet: no verdict is remembered.
    EXPECT_FALSE(std::filesystem::exists(root.path() / "cache"));

    languageModel->respond(SummaryRequest{});
    EXPECT_FALSE(std::filesystem::is_empty(root.path() / "cache"));
}

TEST_F(StoredLanguageModelTest, ACopyThatProvesWrongIsNeverLoaded) {
    test::writeFile(systemCopy, test::patternBytes(model.size(), 4));
    const auto languageModel = engine();
    try {
        languageModel->respond(SummaryRequest{});
        ADD_FAILURE() << "a wrong model file was loaded";
    } catch (const GenerationError& error) {
        EXPECT_STREQ(error.what(), "Die Datei des Sprachmodells ist beschädigt.");
    }
    // The next call knows it at once and gives the engine no file.
    engine();
    EXPECT_EQ(engineFiles, (std::vector<std::filesystem::path>{systemCopy, {}}));
}

// Working ahead loads the model, so the engine hears of expected requests only once the file has
// passed its check, and then of the latest ones.
TEST_F(StoredLanguageModelTest, ExpectedRequestsReachTheEngineOnlyOnceTheFileHasPassed) {
    test::writeFile(systemCopy, model);
    const auto received = expectedRequestsReachingTheEngine();
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(received.back(), 2U);
}

TEST_F(StoredLanguageModelTest, ExpectedRequestsNeverReachTheEngineOfAWrongFile) {
    test::writeFile(systemCopy, test::patternBytes(model.size(), 4));
    EXPECT_TRUE(expectedRequestsReachingTheEngine().empty());
}

}  // namespace
}  // namespace transcriber
