#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "models/AssetStore.h"
#include "models/ModelChoice.h"

namespace transcriber {

// The companion command `transcriber-models` for people at a terminal: list, install [set],
// remove [set] (both default to the chosen speech set), use <set>. Messages are German; failures
// go to `errors`. With showProgress a progress bar is redrawn on `errors` while downloading.
// Returns the process exit status (0 ok, 1 failure, 2 wrong usage).
int runModelsCommand(const std::vector<std::string>& arguments, const AssetStore& store,
                     const ModelChoice& choice, std::ostream& output, std::ostream& errors,
                     bool showProgress);

}  // namespace transcriber
