#pragma once

#include <filesystem>

namespace transcriber {

// A per-user base directory under the XDG base directory rules: the absolute path in the
// environment variable (a relative one is invalid and ignored), else the fallback under the
// home directory ($HOME, else the password database), e.g.
// userBaseDirectory("XDG_CONFIG_HOME", ".config").
std::filesystem::path userBaseDirectory(const char* variable, const char* fallbackUnderHome);

// The tool's own folder of the user's cache: $XDG_CACHE_HOME (default ~/.cache)/transcriber-tool.
// What is kept there only saves time and may be deleted at any moment.
std::filesystem::path toolCacheDirectory();

}  // namespace transcriber
