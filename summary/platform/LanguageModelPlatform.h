#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "summary/platform/ExpectedRequest.h"
#include "summary/platform/GeneratedContent.h"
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

    // The requests the summary of the running call will send, in their order, as far as the
    // settled part of the transcript tells; each call replaces the previous list. The driver calls
    // it during the call, from any thread but never from two at once; it returns at once. A
    // platform may work ahead on them as long as every later request gets the answer it would
    // have got without; the default ignores them.
    virtual void expect(std::vector<ExpectedRequest> requests) { static_cast<void>(requests); }

    // The answer made ahead for exactly this complete expected request, as the real request will
    // get it; none while there is none (the default). Lets the summary's later requests, which
    // quote earlier answers, be expected too. Any thread.
    virtual std::optional<GeneratedContent> answerMadeAhead(const ExpectedRequest& request) const {
        static_cast<void>(request);
        return std::nullopt;
    }
};

}  // namespace transcriber
