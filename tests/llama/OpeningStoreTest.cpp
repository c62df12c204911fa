#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "summary/llama/OpeningStore.h"

namespace transcriber {
namespace {

namespace fs = std::filesystem;

const std::vector<std::uint8_t> someState(1000, 7);

class OpeningStoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::remove_all(directory_);
        fs::create_directories(directory_.parent_path());
    }
    void TearDown() override { fs::remove_all(directory_.parent_path()); }

    // The one stored file.
    fs::path storedFile() const {
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(directory_)) {
            files.push_back(entry.path());
        }
        EXPECT_EQ(files.size(), 1U);
        return files.empty() ? fs::path() : files.front();
    }

    const fs::path directory_ =
        fs::temp_directory_path() / ("opening-store-" + std::to_string(::getpid())) / "openings";
    const OpeningStore store_{directory_, 1 << 20};
};

TEST_F(OpeningStoreTest, AStoredOpeningServesOnlyTheSameIdentityAndTokens) {
    store_.save("model A", {1, 2, 3}, someState);
    EXPECT_EQ(store_.load("model A", {1, 2, 3}), someState);
    EXPECT_EQ(fs::status(directory_).permissions() & fs::perms::all, fs::perms::owner_all);

    EXPECT_FALSE(store_.load("model B", {1, 2, 3}));
    EXPECT_FALSE(store_.load("model A", {1, 2, 4}));
    EXPECT_FALSE(store_.load("model A", {1, 2}));
    EXPECT_FALSE(store_.load("", {1, 2, 3})) << "an unknown identity matches nothing";
    store_.save("", {1, 2, 3}, someState);
    store_.save("model A", {5}, std::vector<std::uint8_t>((1 << 20) + 1, 1));
    EXPECT_EQ(std::distance(fs::directory_iterator(directory_), fs::directory_iterator()), 1)
        << "neither an unknown identity nor a state beyond the limit is stored";
    EXPECT_FALSE(OpeningStore().load("model A", {1, 2, 3})) << "a store without a directory";
}

// A state restored into the engine must be exactly what was evaluated for these tokens.
TEST_F(OpeningStoreTest, AFileChangedOrPlantedOrInADirectoryOthersMayWriteIsNotUsed) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& file)> change;
    };
    const auto rewrite = [](const fs::path& file, const std::function<void(std::string&)>& edit) {
        std::string bytes;
        {
            std::ifstream in(file, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), {});
        }
        edit(bytes);
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    };
    for (const auto& c : std::vector<Case>{
             {"one byte of the state changed",
              [&](const fs::path& file) { rewrite(file, [](std::string& b) { b[600] ^= 1; }); }},
             {"cut short",
              [&](const fs::path& file) { rewrite(file, [](std::string& b) { b.pop_back(); }); }},
             {"a byte appended",
              [&](const fs::path& file) { rewrite(file, [](std::string& b) { b += 'x'; }); }},
             {"a link to a good copy",
              [&](const fs::path& file) {
                  fs::copy_file(file, directory_.parent_path() / "copy");
                  fs::remove(file);
                  fs::create_symlink(directory_.parent_path() / "copy", file);
              }},
             {"the directory open to others", [&](const fs::path&) {
                  fs::permissions(directory_, fs::perms::others_write, fs::perm_options::add);
              }}}) {
        SCOPED_TRACE(c.name);
        SetUp();
        store_.save("model A", {1, 2, 3}, someState);
        ASSERT_TRUE(store_.load("model A", {1, 2, 3}));
        c.change(storedFile());
        EXPECT_FALSE(store_.load("model A", {1, 2, 3}));
        fs::remove_all(directory_.parent_path());
    }
}

TEST_F(OpeningStoreTest, OnlyTheMostRecentlyUsedOpeningsStay) {
    const auto kept = static_cast<int>(OpeningStore::keptOpenings);
    const auto start = fs::file_time_type::clock::now();
    for (int token = 1; token <= kept; ++token) {
        store_.save("model A", {token}, someState);
        // Saved an hour apart, the first longest ago: file times need not tell quick saves apart.
        for (const auto& entry : fs::directory_iterator(directory_)) {
            if (entry.last_write_time() > start - std::chrono::minutes(1)) {
                fs::last_write_time(entry.path(), start - std::chrono::hours(kept + 1 - token));
            }
        }
    }
    ASSERT_TRUE(store_.load("model A", {1})) << "used now: the second is the oldest";
    store_.save("model A", {kept + 1}, someState);

    EXPECT_FALSE(store_.load("model A", {2}));
    for (const int token : {1, 3, kept, kept + 1}) {
        EXPECT_TRUE(store_.load("model A", {token})) << token;
    }
}

TEST(OpeningIdentityTest, FollowsTheModelFile) {
    const fs::path file =
        fs::temp_directory_path() / ("opening-identity-" + std::to_string(::getpid()) + ".gguf");
    std::ofstream(file) << "weights";
    const auto identity = openingIdentity(file);
    EXPECT_FALSE(identity.empty());
    EXPECT_EQ(openingIdentity(file), identity);
    fs::last_write_time(file, fs::last_write_time(file) - std::chrono::hours(1));
    EXPECT_NE(openingIdentity(file), identity) << "a rewritten file";
    fs::remove(file);
    EXPECT_EQ(openingIdentity(file), "") << "a missing file";
}

}  // namespace
}  // namespace transcriber
