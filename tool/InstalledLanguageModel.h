#pragma once

#include <filesystem>

namespace transcriber {

// The language-model file of the installed summary model set, or an empty path when the set is
// not installed (the model then reports itself as not ready).
std::filesystem::path installedLanguageModelFile();

}  // namespace transcriber
