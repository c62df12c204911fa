#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <thread>

#include "models/AssetError.h"
#include "models/ModelChoice.h"
#include "tests/models/AssetTestSupport.h"

namespace transcriber {
namespace {

namespace fs = std::filesystem;

ModelFile file(const char* name, ModelRole role) {
    return {name,
            std::string("https://example.org/") + name,
            10,
            ChecksumAlgorithm::sha256,
            std::string(64, 'a'),
            role};
}

// "speech" with the stand-ins "speech-large" and "speech-turbo"; "summary" has none.
ModelCatalogue catalogue() {
    const ModelFile vad = file("vad.bin", ModelRole::voiceActivity);
    return ModelCatalogue({
        {"speech", "", {file("small.bin", ModelRole::recogniser), vad}},
        {"speech-large", "", {file("large.bin", ModelRole::recogniser), vad}, "speech"},
        {"speech-turbo", "", {file("turbo.bin", ModelRole::recogniser), vad}, "speech"},
        {"summary", "", {file("lm.gguf", ModelRole::languageModel)}},
    });
}

AssetError::Kind failureOf(const ModelChoice& choice, std::string_view setId) {
    try {
        choice.choose(catalogue(), setId);
    } catch (const AssetError& error) {
        return error.kind();
    }
    ADD_FAILURE() << "no error for " << setId;
    return AssetError::Kind::busy;
}

// The chosen speech set, read on a thread of its own: a reader stuck on a planted FIFO fails the
// test instead of hanging it. Opening the FIFO for writing releases such a reader.
std::string chosenWithoutWaiting(const ModelChoice& choice, const fs::path& file) {
    auto chosen = std::async(std::launch::async,
                             [&choice] { return choice.chosenSet(catalogue(), "speech"); });
    if (chosen.wait_for(std::chrono::seconds(10)) == std::future_status::timeout) {
        ADD_FAILURE() << "reading the choice waits on " << file;
        const int writer = ::open(file.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) {
            ::close(writer);
        }
    }
    return chosen.get();
}

// What each name in the folder is, with a regular file's bytes and a link's target.
std::map<std::string, std::string> entriesOf(const fs::path& directory) {
    std::map<std::string, std::string> entries;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_symlink()) {
            entries[name] = "link to " + fs::read_symlink(entry.path()).string();
        } else if (entry.is_regular_file()) {
            entries[name] = "file " + test::readFile(entry.path());
        } else {
            entries[name] = entry.is_directory() ? "directory" : "other";
        }
    }
    return entries;
}

TEST(ModelChoiceTest, AStandInIsChosenUntilTheDefaultIsChosenAgain) {
    test::TemporaryDirectory root;
    const ModelChoice choice(root.path() / "config" / "transcriber-tool");
    EXPECT_EQ(choice.chosenSet(catalogue(), "speech"), "speech");

    EXPECT_EQ(choice.choose(catalogue(), "speech-large"), "speech");
    const fs::path stored = root.path() / "config" / "transcriber-tool" / "speech-model";
    EXPECT_EQ(test::readFile(stored), "speech-large\n");
    EXPECT_EQ(fs::status(stored.parent_path()).permissions(), fs::perms::owner_all);
    EXPECT_EQ(choice.chosenSet(catalogue(), "speech"), "speech-large");
    EXPECT_EQ(ModelChoice(stored.parent_path()).chosenSet(catalogue(), "speech"), "speech-large");
    EXPECT_EQ(choice.chosenSet(catalogue(), "summary"), "summary");

    EXPECT_EQ(choice.choose(catalogue(), "speech"), "speech");
    EXPECT_EQ(choice.chosenSet(catalogue(), "speech"), "speech");
    EXPECT_FALSE(fs::exists(stored));
    EXPECT_EQ(choice.choose(catalogue(), "summary"), "summary");
    EXPECT_TRUE(fs::is_empty(stored.parent_path()));
}

TEST(ModelChoiceTest, AStoredChoiceTheCatalogueNoLongerOffersOrGarbageMeansTheDefault) {
    test::TemporaryDirectory root;
    const ModelChoice choice(root.path());
    const std::string oversized = "speech-large" + std::string(300, '\n');
    for (const std::string& stored :
         {std::string("speech-medium\n"), std::string("summary\n"), std::string(),
          std::string("../speech-large\n"), std::string("speech-large-but-much-longer\n"),
          std::string(" speech-large\n"), std::string("speech-large\0\n", 14),
          std::string("\xff\xfe\x00speech-large\n", 16), oversized}) {
        test::writeFile(root.path() / "speech-model", stored);
        EXPECT_EQ(choice.chosenSet(catalogue(), "speech"), "speech") << stored.size();
    }
    for (const char* stored : {"speech-large", "speech-large\r\n"}) {
        test::writeFile(root.path() / "speech-model", stored);
        EXPECT_EQ(choice.chosenSet(catalogue(), "speech"), "speech-large");
    }
}

// Something planted in the choice's folder by someone else, or left there by accident. A bait
// file outside the folder holds a valid choice that differs from what `choose` would write.
struct Planted {
    const char* what;
    std::function<void(const fs::path& folder, const fs::path& bait)> plant;
    bool storesAStandIn;  // otherwise `choose` refuses it as storageFailed and changes nothing
    bool forgets;         // choosing the default removes the name
};

const Planted plantedCases[] = {
    {"a FIFO as the choice",
     [](const fs::path& folder, const fs::path&) {
         ASSERT_EQ(::mkfifo((folder / "speech-model").c_str(), 0600), 0);
     },
     true, true},
    {"a link as the choice",
     [](const fs::path& folder, const fs::path& bait) {
         fs::create_symlink(bait, folder / "speech-model");
     },
     true, true},
    {"links at temporary names",
     [](const fs::path& folder, const fs::path& bait) {
         for (const char* name : {"speech-model.partial", "speech-model.tmp", ".speech-model"}) {
             fs::create_symlink(bait, folder / name);
         }
     },
     true, true},
    {"a directory as the choice",
     [](const fs::path& folder, const fs::path&) { fs::create_directory(folder / "speech-model"); },
     false, false},
    {"a folder its group may write",
     [](const fs::path& folder, const fs::path&) {
         test::writeFile(folder / "speech-model", "speech-large\n");
         fs::permissions(folder, fs::perms::owner_all | fs::perms::group_all);
     },
     false, true},
    {"a folder anyone may write",
     [](const fs::path& folder, const fs::path&) {
         test::writeFile(folder / "speech-model", "speech-turbo\n");
         fs::permissions(folder, fs::perms::all | fs::perms::sticky_bit);
     },
     false, true},
};

TEST(ModelChoiceTest, WhatIsPlantedInTheFolderIsNeverReadFollowedOrRewritten) {
    for (const Planted& c : plantedCases) {
        SCOPED_TRACE(c.what);
        test::TemporaryDirectory root;
        const fs::path folder = root.path() / "transcriber-tool";
        const fs::path bait = root.path() / "bait";
        fs::create_directory(folder);
        fs::permissions(folder, fs::perms::owner_all);
        test::writeFile(bait, "speech-turbo\r\n");
        c.plant(folder, bait);
        const ModelChoice choice(folder);
        auto expected = entriesOf(folder);

        EXPECT_EQ(chosenWithoutWaiting(choice, folder / "speech-model"), "speech");

        if (c.storesAStandIn) {
            EXPECT_EQ(choice.choose(catalogue(), "speech-large"), "speech");
            expected["speech-model"] = "file speech-large\n";
            EXPECT_EQ(choice.chosenSet(catalogue(), "speech"), "speech-large");
        } else {
            EXPECT_EQ(failureOf(choice, "speech-large"), AssetError::Kind::storageFailed);
        }
        EXPECT_EQ(entriesOf(folder), expected);
        EXPECT_EQ(test::readFile(bait), "speech-turbo\r\n");

        if (c.forgets) {
            EXPECT_EQ(choice.choose(catalogue(), "speech"), "speech");
            expected.erase("speech-model");
        } else {
            EXPECT_EQ(failureOf(choice, "speech"), AssetError::Kind::storageFailed);
        }
        EXPECT_EQ(entriesOf(folder), expected);
        EXPECT_EQ(test::readFile(bait), "speech-turbo\r\n");
        EXPECT_EQ(choice.chosenSet(catalogue(), "speech"), "speech");
    }
}

TEST(ModelChoiceTest, UnknownSetsAndUnwritableDirectoriesFail) {
    test::TemporaryDirectory root;
    EXPECT_EQ(failureOf(ModelChoice(root.path()), "speech-medium"), AssetError::Kind::unknownSet);
    test::writeFile(root.path() / "file", "not a directory");
    EXPECT_EQ(failureOf(ModelChoice(root.path() / "file"), "speech-large"),
              AssetError::Kind::storageFailed);
    EXPECT_EQ(ModelChoice(root.path() / "file").chosenSet(catalogue(), "speech"), "speech");
}

TEST(ModelChoiceTest, AReaderSeesTheOldOrTheNewChoiceNeverAPart) {
    test::TemporaryDirectory root;
    const ModelChoice choice(root.path());
    choice.choose(catalogue(), "speech-large");
    std::atomic<bool> writing{true};
    std::thread writer([&] {
        for (int round = 0; round < 300; ++round) {
            choice.choose(catalogue(), round % 2 == 0 ? "speech-turbo" : "speech-large");
        }
        writing = false;
    });
    int reads = 0;
    int defaults = 0;
    do {
        const std::string chosen = choice.chosenSet(catalogue(), "speech");
        if (chosen != "speech-large" && chosen != "speech-turbo") {
            ++defaults;
        }
        ++reads;
    } while (writing);
    writer.join();
    EXPECT_EQ(defaults, 0) << "of " << reads << " reads";
    EXPECT_EQ(entriesOf(root.path()),
              (std::map<std::string, std::string>{{"speech-model", "file speech-large\n"}}));
}

}  // namespace
}  // namespace transcriber
