#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include "models/AssetStore.h"
#include "summary/platform/SummaryEngine.h"

namespace transcriber {

// Makes the summary engine for a model file; an empty path means there is none.
using SummaryEngineMaker =
    std::function<std::shared_ptr<SummaryEngine>(const std::filesystem::path& modelFile)>;

// The summary engine on the store's summary model. Made once by main before the ready
// line, so it decides cheaply: the engine is given the file where the store most likely has it
// (AssetStore::likelyPath, nothing is read), and availability stays the engine's own cheap check
// of the file's header. Hashing gigabytes waits until a summary sends its first request, on that
// thread; it happens once per file (the store remembers the verdict). A file that proves wrong is
// never loaded: the request fails with a German GenerationError.
std::shared_ptr<SummaryEngine> storedLanguageModel(AssetStore store,
                                                   const SummaryEngineMaker& makeEngine);

}  // namespace transcriber
