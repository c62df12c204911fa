#include "summary/server/ServerExchange.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "summary/server/SummaryServerError.h"

namespace transcriber {
namespace {

using Clock = std::chrono::steady_clock;

struct ExchangeState {
    const ServerTimeouts* timeouts = nullptr;
    const std::atomic<bool>* abandon = nullptr;
    std::size_t longestBody = 0;
    const ServerBodySink* onBody = nullptr;
    Clock::time_point started;
    std::optional<Clock::time_point> lastByte;  // none until the body's first byte
    std::size_t bodyBytes = 0;
    std::string contentType;
    CURL* handle = nullptr;
    ServerAnswerHead head;       // known from the body's first piece on
    std::exception_ptr failure;  // why a callback ended the transfer
};

std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return "";
    }
    const auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* context) {
    auto& state = *static_cast<ExchangeState*>(context);
    // Headers do not count as the answer's first byte: llama-server sends them for a stream
    // before it has evaluated the prompt.
    const std::string line = lowerCase(std::string(data, size * count));
    if (line.starts_with("content-type:")) {
        const std::string value = trimmed(std::string_view(line).substr(13));
        state.contentType = trimmed(std::string_view(value).substr(0, value.find(';')));
    }
    return size * count;
}

std::size_t onData(char* data, std::size_t size, std::size_t count, void* context) {
    auto& state = *static_cast<ExchangeState*>(context);
    state.lastByte = Clock::now();
    state.bodyBytes += size * count;
    try {
        if (state.head.status == 0) {
            curl_easy_getinfo(state.handle, CURLINFO_RESPONSE_CODE, &state.head.status);
            state.head.contentType = state.contentType;
        }
        // An error page is not read: its status is all the caller learns.
        if (state.head.status < 200 || state.head.status > 299) {
            throw SummaryServerError::errorStatus();
        }
        if (state.bodyBytes > state.longestBody) {
            throw SummaryServerError::invalidAnswer();
        }
        (*state.onBody)(state.head, std::string_view(data, size * count));
    } catch (...) {
        state.failure = std::current_exception();
        return CURL_WRITEFUNC_ERROR;
    }
    return size * count;
}

// libcurl calls this at least once a second while the transfer waits; it enforces the bounds on
// the first byte and on pauses, which libcurl has no option for.
int onProgress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto& state = *static_cast<ExchangeState*>(context);
    const auto now = Clock::now();
    const bool late = state.lastByte ? now - *state.lastByte > state.timeouts->stall
                                     : now - state.started > state.timeouts->firstByte;
    if (late || (state.abandon != nullptr && *state.abandon)) {
        state.failure = std::make_exception_ptr(SummaryServerError::timedOut());
        return 1;
    }
    return 0;
}

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

void initialiseCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

long milliseconds(std::chrono::milliseconds duration) {
    return static_cast<long>(std::max<std::chrono::milliseconds::rep>(1, duration.count()));
}

[[noreturn]] void throwFor(CURLcode code, CURL* handle, const ExchangeState& state) {
    if (state.failure) {
        std::rethrow_exception(state.failure);
    }
    switch (code) {
        case CURLE_PEER_FAILED_VERIFICATION:
            throw SummaryServerError::certificateRejected();
        case CURLE_OPERATION_TIMEDOUT: {
            curl_off_t connected = 0;
            curl_easy_getinfo(handle, CURLINFO_CONNECT_TIME_T, &connected);
            if (connected == 0) {
                throw SummaryServerError::unreachable();
            }
            throw SummaryServerError::timedOut();
        }
        case CURLE_COULDNT_CONNECT:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_URL_MALFORMAT:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CACERT_BADFILE:
            throw SummaryServerError::unreachable();
        default:
            // Closed early, reset, a reply that is no HTTP: the server did not answer as it must.
            throw SummaryServerError::invalidAnswer();
    }
}

}  // namespace

ServerAnswerHead exchangeWithServer(const ServerCall& call, const ServerTimeouts& timeouts,
                                    std::size_t longestBody, const ServerBodySink& onBody) {
    initialiseCurlOnce();
    const std::unique_ptr<CURL, EasyDeleter> handle(curl_easy_init());
    if (!handle) {
        throw SummaryServerError::unreachable();
    }
    CURL* curl = handle.get();

    ExchangeState state;
    state.timeouts = &timeouts;
    state.longestBody = longestBody;
    state.onBody = &onBody;
    state.handle = curl;
    state.abandon = call.abandon;

    // No "Expect: 100-continue" round trip before a large body.
    std::vector<std::string> headerLines{"Accept: application/json, text/event-stream", "Expect:"};
    if (!call.jsonBody.empty()) {
        headerLines.emplace_back("Content-Type: application/json");
    }
    if (!call.bearerToken.empty()) {
        headerLines.push_back("Authorization: Bearer " + call.bearerToken);
    }
    std::unique_ptr<curl_slist, ListDeleter> headers;
    for (const auto& line : headerLines) {
        curl_slist* appended = curl_slist_append(headers.get(), line.c_str());
        if (appended == nullptr) {
            throw SummaryServerError::unreachable();
        }
        if (!headers) {
            headers.reset(appended);
        }
    }
    curl_slist* rawHeaders = headers.get();

    curl_easy_setopt(curl, CURLOPT_URL, call.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, rawHeaders);
    if (!call.jsonBody.empty()) {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, call.jsonBody.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(call.jsonBody.size()));
    }
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, milliseconds(timeouts.connect));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, milliseconds(timeouts.whole));
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &state);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onData);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &state);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &state);

    state.started = Clock::now();
    const CURLcode code = curl_easy_perform(curl);
    if (code != CURLE_OK) {
        throwFor(code, curl, state);
    }
    ServerAnswerHead head;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &head.status);
    head.contentType = state.contentType;
    if (head.status < 200 || head.status > 299) {
        throw SummaryServerError::errorStatus();
    }
    return head;
}

}  // namespace transcriber
