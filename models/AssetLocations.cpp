#include "models/AssetLocations.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>

#include "models/UserDirectories.h"

namespace transcriber {
namespace {

constexpr std::string_view toolFolder = "transcriber-tool/models";

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

std::vector<std::filesystem::path> systemDataDirectories() {
    std::string list = environment("XDG_DATA_DIRS");
    if (list.empty()) {
        list = "/usr/local/share:/usr/share";
    }
    std::vector<std::filesystem::path> directories;
    std::size_t begin = 0;
    while (begin <= list.size()) {
        const std::size_t end = std::min(list.find(':', begin), list.size());
        const std::filesystem::path entry = list.substr(begin, end - begin);
        if (entry.is_absolute()) {
            directories.push_back(entry / toolFolder);
        }
        begin = end + 1;
    }
    return directories;
}

}  // namespace

AssetLocations AssetLocations::defaultLocations() {
    AssetLocations locations;
    locations.userDirectory = userBaseDirectory("XDG_DATA_HOME", ".local/share") / toolFolder;
    locations.verificationDirectory = toolCacheDirectory() / "verified";
    std::vector<std::filesystem::path> candidates{
        std::filesystem::path(TRANSCRIBER_SYSTEM_MODEL_DIR)};
    for (auto& directory : systemDataDirectories()) {
        candidates.push_back(std::move(directory));
    }
    for (auto& candidate : candidates) {
        candidate = candidate.lexically_normal();
        const bool seen =
            candidate == locations.userDirectory ||
            std::find(locations.systemDirectories.begin(), locations.systemDirectories.end(),
                      candidate) != locations.systemDirectories.end();
        if (!seen) {
            locations.systemDirectories.push_back(candidate);
        }
    }
    return locations;
}

}  // namespace transcriber
