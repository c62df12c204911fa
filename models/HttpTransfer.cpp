#include "models/HttpTransfer.h"

#include <curl/curl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "models/ModelSourcePolicy.h"

namespace transcriber {
namespace {

// "Content-Range: bytes 100-199/200"; total is nothing for "/*".
struct ContentRange {
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    std::optional<std::uint64_t> total;
};

struct TransferState {
    int descriptor = -1;
    std::uint64_t requestedOffset = 0;
    std::uint64_t expectedSize = 0;
    std::uint64_t position = 0;
    std::uint64_t bytesReceived = 0;
    bool bodyStarted = false;
    std::optional<ContentRange> contentRange;
    std::optional<TransferResult::Outcome> abortReason;
    std::string abortDetail;
    std::exception_ptr callbackFailure;
    const std::function<void(std::uint64_t)>* onWritten = nullptr;
    CURL* handle = nullptr;
};

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        const char c =
            text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
        if (c != prefix[i]) {
            return false;
        }
    }
    return true;
}

std::optional<std::uint64_t> number(std::string_view text, std::size_t& at) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data() + at, text.data() + text.size(), value);
    if (error != std::errc() || end == text.data() + at) {
        return std::nullopt;
    }
    at = static_cast<std::size_t>(end - text.data());
    return value;
}

std::optional<ContentRange> parseContentRange(std::string_view line) {
    std::size_t at = line.find("bytes");
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    at += 5;
    while (at < line.size() && line[at] == ' ') {
        ++at;
    }
    ContentRange range;
    const auto first = number(line, at);
    if (!first || at >= line.size() || line[at++] != '-') {
        return std::nullopt;
    }
    const auto last = number(line, at);
    if (!last || at >= line.size() || line[at++] != '/') {
        return std::nullopt;
    }
    range.first = *first;
    range.last = *last;
    if (at < line.size() && line[at] != '*') {
        range.total = number(line, at);
    }
    return range;
}

std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* context) {
    auto& state = *static_cast<TransferState*>(context);
    const std::string_view line(data, size * count);
    // Every response of a redirect chain starts with its status line; only the last one counts.
    if (startsWithIgnoringCase(line, "http/")) {
        state.contentRange.reset();
    }
    if (startsWithIgnoringCase(line, "content-range:")) {
        state.contentRange = parseContentRange(line);
    }
    return size * count;
}

std::size_t abortWith(TransferState& state, TransferResult::Outcome outcome, std::string detail) {
    state.abortReason = outcome;
    state.abortDetail = std::move(detail);
    return 0;
}

// A response that cannot carry the pinned file's bytes, such as the login page of a captive
// portal, a short error page sent with status 200 or another version of the file: nothing of it
// may be written, or the next attempt would resume after foreign bytes.
std::optional<std::string> foreignResponse(const TransferState& state, long status) {
    const char* type = nullptr;
    curl_easy_getinfo(state.handle, CURLINFO_CONTENT_TYPE, &type);
    if (type != nullptr && (startsWithIgnoringCase(type, "text/html") ||
                            startsWithIgnoringCase(type, "application/xhtml"))) {
        return "Der Server lieferte eine Webseite statt der Modelldatei (etwa die Anmeldeseite "
               "eines WLANs).";
    }
    curl_off_t length = -1;
    curl_easy_getinfo(state.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    const std::uint64_t expectedLength =
        status == 206 ? state.expectedSize - state.requestedOffset : state.expectedSize;
    const bool rangeFits =
        status != 206 || !state.contentRange ||
        (state.contentRange->last + 1 == state.expectedSize &&
         state.contentRange->total.value_or(state.expectedSize) == state.expectedSize);
    if ((length >= 0 && static_cast<std::uint64_t>(length) != expectedLength) || !rangeFits) {
        return "Die Antwort des Servers hat nicht die Länge der Modelldatei.";
    }
    return std::nullopt;
}

// Decides from the final response's status whether the body continues the file or replaces it.
bool beginBody(TransferState& state) {
    long status = 0;
    curl_easy_getinfo(state.handle, CURLINFO_RESPONSE_CODE, &status);
    if (status != 200 && status != 206) {
        abortWith(state, TransferResult::Outcome::failed,
                  "Der Server antwortete mit dem Status " + std::to_string(status) + ".");
        return false;
    }
    if (status == 206 && (state.requestedOffset == 0 || !state.contentRange ||
                          state.contentRange->first != state.requestedOffset)) {
        abortWith(state, TransferResult::Outcome::rangeRejected,
                  "Der Server lieferte einen falschen Abschnitt.");
        return false;
    }
    if (auto foreign = foreignResponse(state, status)) {
        abortWith(state, TransferResult::Outcome::foreign, std::move(*foreign));
        return false;
    }
    if (status == 206) {
        state.position = state.requestedOffset;
        return true;
    }
    state.position = 0;
    if (state.requestedOffset > 0 && ::ftruncate(state.descriptor, 0) != 0) {
        abortWith(state, TransferResult::Outcome::writeFailed,
                  "Die Datei kann nicht geschrieben werden.");
        return false;
    }
    return true;
}

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* context) {
    auto& state = *static_cast<TransferState*>(context);
    const std::size_t length = size * count;
    if (!state.bodyStarted) {
        state.bodyStarted = true;
        if (!beginBody(state)) {
            return 0;
        }
    }
    if (state.position + length > state.expectedSize) {
        return abortWith(state, TransferResult::Outcome::oversized,
                         "Der Server lieferte mehr Daten als erwartet.");
    }
    std::size_t written = 0;
    while (written < length) {
        const ssize_t result = ::pwrite(state.descriptor, data + written, length - written,
                                        static_cast<off_t>(state.position + written));
        if (result < 0 && errno == EINTR) {
            continue;
        }
        if (result <= 0) {
            return abortWith(state, TransferResult::Outcome::writeFailed,
                             "Die Datei kann nicht geschrieben werden.");
        }
        written += static_cast<std::size_t>(result);
    }
    state.position += length;
    state.bytesReceived += length;
    // An exception must not unwind through libcurl's C frames: stop the transfer, rethrow later.
    try {
        if (*state.onWritten) {
            (*state.onWritten)(state.position);
        }
    } catch (...) {
        state.callbackFailure = std::current_exception();
        return 0;
    }
    return length;
}

bool isInterruption(CURLcode code) {
    switch (code) {
        case CURLE_PARTIAL_FILE:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_OPERATION_TIMEDOUT:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
            return true;
        default:
            return false;
    }
}

std::string describe(CURLcode code) {
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return "Der Server wurde nicht gefunden.";
        case CURLE_COULDNT_CONNECT:
            return "Der Server ist nicht erreichbar.";
        case CURLE_OPERATION_TIMEDOUT:
            return "Die Verbindung wurde wegen Zeitüberschreitung abgebrochen.";
        case CURLE_PARTIAL_FILE:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
            return "Die Verbindung ist abgebrochen.";
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CERTPROBLEM:
            return "Die sichere Verbindung konnte nicht aufgebaut werden.";
        case CURLE_UNSUPPORTED_PROTOCOL:
            return "Der Server leitete auf eine unsichere Adresse um.";
        case CURLE_TOO_MANY_REDIRECTS:
            return "Der Server leitete zu oft um.";
        default:
            return "Übertragungsfehler (curl-Code " + std::to_string(static_cast<int>(code)) + ").";
    }
}

void initialiseCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

TransferResult transferModelFile(const std::string& url, int descriptor, std::uint64_t offset,
                                 std::uint64_t expectedSize,
                                 const std::function<void(std::uint64_t)>& onWritten) {
    initialiseCurlOnce();
    const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(),
                                                                     &curl_easy_cleanup);
    if (!handle) {
        return {TransferResult::Outcome::failed, 0,
                "Die Übertragung konnte nicht vorbereitet werden."};
    }

    TransferState state;
    state.descriptor = descriptor;
    state.requestedOffset = offset;
    state.expectedSize = expectedSize;
    state.onWritten = &onWritten;
    state.handle = handle.get();
    const std::string range = std::to_string(offset) + "-";

    CURL* curl = handle.get();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, isLoopbackHttpUrl(url) ? "http,https" : "https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 1L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "transcriber-tool");
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
    // A stalled connection counts as interrupted so that the next attempt resumes it.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
    // CURLOPT_RANGE rather than CURLOPT_RESUME_FROM: curl then leaves a full-file answer to us.
    if (offset > 0) {
        curl_easy_setopt(curl, CURLOPT_RANGE, range.c_str());
    }
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &onHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &state);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &onBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &state);

    const CURLcode code = curl_easy_perform(curl);
    if (state.callbackFailure) {
        std::rethrow_exception(state.callbackFailure);
    }
    TransferResult result;
    result.bytesReceived = state.bytesReceived;
    if (state.abortReason) {
        result.outcome = *state.abortReason;
        result.detail = state.abortDetail;
    } else if (code == CURLE_OK) {
        result.outcome = TransferResult::Outcome::complete;
    } else if (code == CURLE_HTTP_RETURNED_ERROR) {
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        result.outcome = status == 416 ? TransferResult::Outcome::rangeRejected
                                       : TransferResult::Outcome::failed;
        result.detail = "Der Server antwortete mit dem Status " + std::to_string(status) + ".";
    } else {
        result.outcome = isInterruption(code) ? TransferResult::Outcome::interrupted
                                              : TransferResult::Outcome::failed;
        result.detail = describe(code);
    }
    return result;
}

}  // namespace transcriber
