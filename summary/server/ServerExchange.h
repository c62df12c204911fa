#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <string_view>

#include "summary/server/SummaryServerSettings.h"

namespace transcriber {

// One HTTP request to the summary server: a POST of `jsonBody`, or a GET when it is empty.
struct ServerCall {
    std::string url;
    std::string jsonBody;
    std::string bearerToken;  // sent as "Authorization: Bearer …" when not empty
    // When set, the request is given up as soon as it turns true (SummaryServerError::timedOut).
    const std::atomic<bool>* abandon = nullptr;
};

struct ServerAnswerHead {
    long status = 0;
    std::string contentType;  // lower case, parameters dropped ("text/event-stream")
};

// Receives the answer's body piece by piece as it arrives, with the answer's status and type.
using ServerBodySink = std::function<void(const ServerAnswerHead&, std::string_view)>;

// Sends the call over libcurl and passes the answer's body to `onBody` piece by piece as it
// arrives; returns once the body has ended. A status other than 2xx throws
// SummaryServerError::errorStatus and its body is never passed on. Only http and https, no
// redirects, HTTPS with the peer and host verified against the system's certificate authorities.
// The answer is bounded by `timeouts` (connect, first byte, stall, whole; `health` is not used
// here) and by `longestBody` bytes. Throws SummaryServerError for every failure of the transfer;
// whatever `onBody` throws ends it and is rethrown. Any thread; nothing is shared between calls.
ServerAnswerHead exchangeWithServer(const ServerCall& call, const ServerTimeouts& timeouts,
                                    std::size_t longestBody, const ServerBodySink& onBody);

}  // namespace transcriber
