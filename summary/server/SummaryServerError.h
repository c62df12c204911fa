#pragma once

#include "summary/platform/GenerationError.h"

namespace transcriber {

// Failures of a request to the summary server, each with a fixed German description.
class SummaryServerError : public GenerationError {
  public:
    using GenerationError::GenerationError;

    // No connection: refused, name unknown, network unreachable, connect timeout.
    static SummaryServerError unreachable();
    // Connected, but the answer did not come (or did not end) within the bounds.
    static SummaryServerError timedOut();
    // HTTPS and the server's certificate is not valid for its name.
    static SummaryServerError certificateRejected();
    // The server answered with an error status.
    static SummaryServerError errorStatus();
    // The server's answer is not what its interface promises (HTML, broken JSON or stream).
    static SummaryServerError invalidAnswer();
    // The answer is JSON, but not of the requested schema.
    static SummaryServerError outsideSchema();
    // The server stopped at its token limit before the answer was complete.
    static SummaryServerError answerCutOff();
};

}  // namespace transcriber
