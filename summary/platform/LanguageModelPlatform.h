#pragma once

#include <memory>

#include "summary/platform/SystemLanguageModel.h"

namespace transcriber {

// The root of the language-model platform; the driver makes one (real engine or simulated) and
// passes it to the summarizer. Holds whatever the engine shares between requests.
class LanguageModelPlatform {
  public:
    virtual ~LanguageModelPlatform() = default;

    // The system's default model. The summarizer fetches it anew for every availability check
    // and every request and never keeps it. Never fails: an unusable model reports that through
    // its availability.
    virtual std::shared_ptr<SystemLanguageModel> defaultModel() = 0;
};

}  // namespace transcriber
