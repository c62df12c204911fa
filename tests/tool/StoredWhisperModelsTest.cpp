/*
 * Checks that the models built for a purpose report the file size and live processing cost of the
 * catalogue's recogniser for the expected set. It asks for the speech set before and after another
 * one is chosen, and for the dictation set after that choice. The choice goes through ModelChoice,
 * with the XDG directories pointed at a temporary home.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "models/ModelCatalogue.h"
#include "models/ModelChoice.h"
#include "tool/StoredWhisperModels.h"

namespace transcriber {
namespace {

// The store's sources: the general recogniser follows the user's choice of speech set, dictation
// keeps its own set whatever was chosen for speech.
TEST(StoredWhisperModels, FollowTheChosenSpeechSetAndKeepTheDictationSet) {
    // The process number keeps test runs going on at the same time out of each other's folders.
    const std::filesystem::path home = std::filesystem::temp_directory_path() /
                                       ("whisper-stored-models-" + std::to_string(::getpid()));
    std::filesystem::remove_all(home);
    for (const char* folder : {"config", "data", "cache"}) {
        std::filesystem::create_directories(home / folder);
    }
    // Set before the first lookup, so that the choice starts out empty.
    ASSERT_EQ(::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1), 0);
    ASSERT_EQ(::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1), 0);
    ASSERT_EQ(::setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1), 0);
    const ModelCatalogue catalogue = ModelCatalogue::standard();
    const auto demandOf = [&](std::string_view setId) {
        const ModelFile& file = *catalogue.find(setId)->file(ModelRole::recogniser);
        return std::pair(file.size, file.liveCpuPerAudioSecond);
    };
    const auto demandFrom = [](std::string_view purpose) {
        const RecogniserDemand demand = storedWhisperModels(purpose)->recogniserDemand();
        return std::pair(demand.modelBytes, demand.cpuPerAudioSecond);
    };
    const std::string_view large = "speech-large-v3-turbo";
    // If both sets had equal demands, the comparisons below could not tell which one was used.
    ASSERT_NE(demandOf(large), demandOf(ModelCatalogue::speechSetId));

    EXPECT_EQ(demandFrom(ModelCatalogue::speechSetId), demandOf(ModelCatalogue::speechSetId));
    ModelChoice(ModelChoice::defaultDirectory()).choose(catalogue, large);
    EXPECT_EQ(demandFrom(ModelCatalogue::speechSetId), demandOf(large));
    EXPECT_EQ(demandFrom(ModelCatalogue::dictationSetId), demandOf(ModelCatalogue::dictationSetId));
    std::filesystem::remove_all(home);
}

}  // namespace
}  // namespace transcriber
