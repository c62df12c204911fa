#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>

#include "models/AssetLocations.h"
#include "models/ModelChoice.h"

namespace transcriber {
namespace {

// Sets environment variables for one test and puts the old values back.
class ScopedEnvironment {
  public:
    void set(const char* name, const char* value) {
        const char* old = std::getenv(name);
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedEnvironment() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) {
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            } else {
                ::unsetenv(it->first.c_str());
            }
        }
    }

  private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(AssetLocationsTest, UserDirectoriesFollowTheXdgVariablesAndIgnoreRelativeOnes) {
    const struct {
        const char* variable;
        std::filesystem::path AssetLocations::*directory;
        const char* configured;
        const char* fallback;
    } cases[] = {
        {"XDG_DATA_HOME", &AssetLocations::userDirectory, "/data/anna/transcriber-tool/models",
         "/home/anna/.local/share/transcriber-tool/models"},
        {"XDG_CACHE_HOME", &AssetLocations::verificationDirectory,
         "/data/anna/transcriber-tool/verified", "/home/anna/.cache/transcriber-tool/verified"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variable);
        ScopedEnvironment environment;
        environment.set("HOME", "/home/anna");
        environment.set(c.variable, "/data/anna");
        EXPECT_EQ(AssetLocations::defaultLocations().*c.directory, c.configured);
        environment.set(c.variable, "relative/dir");
        EXPECT_EQ(AssetLocations::defaultLocations().*c.directory, c.fallback);
        environment.set(c.variable, nullptr);
        EXPECT_EQ(AssetLocations::defaultLocations().*c.directory, c.fallback);
    }
}

TEST(AssetLocationsTest, ChoicesFollowXdgConfigHomeAndIgnoreARelativeOne) {
    ScopedEnvironment environment;
    environment.set("HOME", "/home/anna");
    environment.set("XDG_CONFIG_HOME", "/config/anna");
    EXPECT_EQ(ModelChoice::defaultDirectory(), "/config/anna/transcriber-tool");
    environment.set("XDG_CONFIG_HOME", "relative/dir");
    EXPECT_EQ(ModelChoice::defaultDirectory(), "/home/anna/.config/transcriber-tool");
}

TEST(AssetLocationsTest, SystemDirectoriesComeFromThePrefixAndXdgDataDirs) {
    ScopedEnvironment environment;
    environment.set("XDG_DATA_HOME", "/data/anna");
    environment.set("XDG_DATA_DIRS", "/opt/share::relative:/usr/share/");
    const auto system = AssetLocations::defaultLocations().systemDirectories;
    ASSERT_FALSE(system.empty());
    EXPECT_EQ(system.front(),
              std::filesystem::path(TRANSCRIBER_SYSTEM_MODEL_DIR).lexically_normal());
    EXPECT_NE(std::find(system.begin(), system.end(), "/opt/share/transcriber-tool/models"),
              system.end());
    EXPECT_NE(std::find(system.begin(), system.end(), "/usr/share/transcriber-tool/models"),
              system.end());
    for (const auto& directory : system) {
        EXPECT_TRUE(directory.is_absolute()) << directory;
    }
}

}  // namespace
}  // namespace transcriber
