#include "models/ModelSourcePolicy.h"

#include <curl/curl.h>

#include <array>
#include <memory>
#include <optional>

namespace transcriber {
namespace {

struct UrlParts {
    std::string scheme;
    std::string host;
};

std::optional<std::string> urlPart(CURLU* handle, CURLUPart part) {
    char* value = nullptr;
    if (curl_url_get(handle, part, &value, 0) != CURLUE_OK) {
        return std::nullopt;
    }
    std::string text(value);
    curl_free(value);
    return text;
}

std::optional<UrlParts> parseUrl(const std::string& url) {
    const std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle(curl_url(), &curl_url_cleanup);
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
        return std::nullopt;
    }
    auto scheme = urlPart(handle.get(), CURLUPART_SCHEME);
    auto host = urlPart(handle.get(), CURLUPART_HOST);
    if (!scheme || !host || host->empty()) {
        return std::nullopt;
    }
    return UrlParts{*scheme, *host};
}

}  // namespace

bool isLoopbackHttpUrl(const std::string& url) {
    const auto parts = parseUrl(url);
    if (!parts || parts->scheme != "http") {
        return false;
    }
    constexpr std::array<std::string_view, 3> loopback{"127.0.0.1", "localhost", "[::1]"};
    for (std::string_view host : loopback) {
        if (parts->host == host) {
            return true;
        }
    }
    return false;
}

bool isAcceptedModelUrl(const std::string& url) {
    const auto parts = parseUrl(url);
    if (!parts) {
        return false;
    }
    return parts->scheme == "https" || isLoopbackHttpUrl(url);
}

bool isAcceptedModelFileName(std::string_view name) {
    if (name.empty() || name.size() > 200 || name.front() == '.') {
        return false;
    }
    for (char c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
        if (!plain) {
            return false;
        }
    }
    for (std::string_view reserved : {".partial", ".verified", ".lock", ".tmp"}) {
        if (name.ends_with(reserved)) {
            return false;
        }
    }
    return true;
}

}  // namespace transcriber
