#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "models/AssetStore.h"
#include "models/ModelChoice.h"

namespace transcriber {

// Whether the recogniser of a speech set keeps up live with a call on this machine, by the rule
// the tool applies; nullopt where this build cannot tell (no engines).
using LiveCheck = std::function<std::optional<bool>(const ModelSet&)>;

// The companion command `transcriber-models` for people at a terminal: list, install [set],
// remove [set] (both default to the chosen speech set), use <set>. Messages are German; failures
// go to `errors`, as does the warning of `use` when the chosen speech set cannot keep up here
// (keepsUpLive). With showProgress a progress bar is redrawn on `errors` while downloading.
// Returns the process exit status (0 ok, 1 failure, 2 wrong usage).
int runModelsCommand(const std::vector<std::string>& arguments, const AssetStore& store,
                     const ModelChoice& choice, const LiveCheck& keepsUpLive, std::ostream& output,
                     std::ostream& errors, bool showProgress);

}  // namespace transcriber
