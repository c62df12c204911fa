#pragma once

#include <string>

#include "summary/llama/ModelFileInfo.h"

namespace transcriber {

// Whether the model serves the language of a locale identifier ("de_DE", "de-AT", "de").
// The model's own list of languages (general.languages) decides when it has one; otherwise
// German is known for the model families whose instruction-tuned releases are trained and
// evaluated on it, and any other language counts as not served.
bool modelSupportsLocale(const ModelFileInfo& model, const std::string& localeIdentifier);

}  // namespace transcriber
