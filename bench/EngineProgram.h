#pragma once

#include <filesystem>
#include <optional>

namespace transcriber {

// The engine prefix keeps ggml's shared libraries in lib/ beside bin/, and its programs
// (whisper-cli, llama-completion) find them only when LD_LIBRARY_PATH names that folder. The
// folder for `program`, or nothing when it needs none (a static build).
std::optional<std::filesystem::path> engineLibraryFolder(const std::filesystem::path& program);

}  // namespace transcriber
