#include "models/UserDirectories.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace transcriber {
namespace {

std::filesystem::path homeDirectory() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home != '\0') {
        return home;
    }
    std::string buffer(16384, '\0');
    passwd entry{};
    passwd* result = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 &&
        result != nullptr && result->pw_dir != nullptr) {
        return result->pw_dir;
    }
    return "/";
}

}  // namespace

std::filesystem::path userBaseDirectory(const char* variable, const char* fallbackUnderHome) {
    const char* value = std::getenv(variable);
    const std::filesystem::path configured = value == nullptr ? "" : value;
    if (configured.is_absolute()) {
        return configured;
    }
    return homeDirectory() / fallbackUnderHome;
}

std::filesystem::path toolCacheDirectory() {
    return userBaseDirectory("XDG_CACHE_HOME", ".cache") / "transcriber-tool";
}

}  // namespace transcriber
