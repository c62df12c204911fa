#pragma once

#include <optional>
#include <vector>

#include "summary/platform/GeneratedContent.h"
#include "summary/platform/SummaryRequest.h"

namespace transcriber {

// Why no summary can be made here.
enum class SummaryUnavailable {
    deviceNotEligible,   // this machine cannot run the model
    notEnabled,          // summaries are switched off
    modelNotReady,       // no complete, usable model is installed
    localeNotSupported,  // the model does not serve German
    other,
};

// The language model that answers a summary's requests: llama.cpp on the device, or the simulated
// model in tests. The tool makes one per run and passes it in, never global. Failures are
// exceptions deriving from DescribedError with a German description.
//
// Who calls what: the capability report and the end of the call ask unavailability(); the end of
// the call sends the summary's requests one after another with respond(). While the call runs,
// SummaryPreparation's thread tells the engine what the summary will ask (prepare) and reads what
// it made ahead; the driver calls endPreparation() once the call has ended, before the first
// request.
class SummaryEngine {
  public:
    virtual ~SummaryEngine() = default;

    // Nothing when summaries can be made now. Asked afresh every time, so a model installed in
    // between counts; cheap (reads at most a file's header); never throws.
    virtual std::optional<SummaryUnavailable> unavailability() = 0;

    // For the capability report only: unavailability(), plus what an engine can only learn by
    // asking someone else within about a second (a summary server's health check). Never throws.
    virtual std::optional<SummaryUnavailable> checkedUnavailability() { return unavailability(); }

    // The complete answer to one request, held to its schema. Blocks; nothing of one request
    // carries over to the next.
    virtual GeneratedContent respond(const SummaryRequest& request) = 0;

    // The requests the summary will send, in order, as far as the settled part of the call tells;
    // each list replaces the one before. Returns at once. An engine may work ahead on them as long
    // as every later request gets exactly the answer it would have got without; the default
    // ignores them.
    virtual void prepare(std::vector<SummaryRequest> expected) { static_cast<void>(expected); }

    // The answer made ahead for exactly this complete request, as respond() will give it; none
    // while there is none (the default). Lets the summary's later requests, which quote earlier
    // answers, be expected too.
    virtual std::optional<GeneratedContent> answerMadeAhead(const SummaryRequest& request) const {
        static_cast<void>(request);
        return std::nullopt;
    }

    // The call has ended: whatever runs ahead stops, and the summary's requests follow.
    virtual void endPreparation() {}
};

}  // namespace transcriber
