#include "tests/models/LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>
#include <stdexcept>

namespace transcriber::test {
namespace {

std::string header(const std::string& head, std::string_view name) {
    std::string lowered;
    for (char c : head) {
        lowered.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    const std::string key = "\r\n" + std::string(name) + ":";
    const std::size_t at = lowered.find(key);
    if (at == std::string::npos) {
        return {};
    }
    std::size_t begin = at + key.size();
    while (begin < head.size() && head[begin] == ' ') {
        ++begin;
    }
    return head.substr(begin, head.find("\r\n", begin) - begin);
}

std::optional<std::size_t> rangeStart(const std::string& range) {
    if (range.rfind("bytes=", 0) != 0 || range.back() != '-') {
        return std::nullopt;
    }
    return std::stoul(range.substr(6, range.size() - 7));
}

const char* reason(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 206:
            return "Partial Content";
        case 302:
            return "Found";
        case 404:
            return "Not Found";
        case 416:
            return "Range Not Satisfiable";
        default:
            return "Error";
    }
}

}  // namespace

LoopbackHttpServer::LoopbackHttpServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (listener_ < 0 ||
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("loopback server cannot listen");
    }
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { acceptLoop(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
    stopping_ = true;
    release();
    acceptor_.join();
    for (auto& connection : connections_) {
        connection.join();
    }
    ::close(listener_);
}

std::string LoopbackHttpServer::url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

void LoopbackHttpServer::serve(const std::string& path, std::string body) {
    const std::lock_guard lock(mutex_);
    routes_[path] = Route{200, std::move(body), {}, {}};
}

void LoopbackHttpServer::failWith(const std::string& path, int status) {
    const std::lock_guard lock(mutex_);
    routes_[path] = Route{status, {}, {}, {}};
}

void LoopbackHttpServer::redirect(const std::string& path, std::string location) {
    const std::lock_guard lock(mutex_);
    routes_[path] = Route{302, {}, std::move(location), {}};
}

void LoopbackHttpServer::respondVerbatim(const std::string& path, std::string response) {
    const std::lock_guard lock(mutex_);
    routes_[path] = Route{200, {}, {}, std::move(response)};
}

void LoopbackHttpServer::ignoreRange(bool ignore) {
    const std::lock_guard lock(mutex_);
    ignoreRange_ = ignore;
}

void LoopbackHttpServer::cutResponses(int count, std::size_t bodyBytes) {
    const std::lock_guard lock(mutex_);
    cutsLeft_ = count;
    cutAfter_ = bodyBytes;
}

void LoopbackHttpServer::holdNextResponse(std::size_t bodyBytes) {
    const std::lock_guard lock(mutex_);
    holdPending_ = true;
    holdAfter_ = bodyBytes;
    held_ = false;
    released_ = false;
}

void LoopbackHttpServer::waitUntilHeld() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return held_; });
}

void LoopbackHttpServer::release() {
    {
        const std::lock_guard lock(mutex_);
        released_ = true;
    }
    changed_.notify_all();
}

std::vector<LoopbackHttpServer::Request> LoopbackHttpServer::requests() const {
    const std::lock_guard lock(mutex_);
    return requests_;
}

void LoopbackHttpServer::acceptLoop() {
    while (!stopping_) {
        pollfd waiting{listener_, POLLIN, 0};
        if (::poll(&waiting, 1, 20) <= 0) {
            continue;
        }
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) {
            continue;
        }
        const std::lock_guard lock(mutex_);
        connections_.emplace_back([this, connection] {
            handle(connection);
            ::close(connection);
        });
    }
}

bool LoopbackHttpServer::sendAll(int connection, std::string_view data) {
    while (!data.empty()) {
        const ssize_t sent = ::send(connection, data.data(), data.size(), MSG_NOSIGNAL);
        if (sent <= 0) {
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

void LoopbackHttpServer::handle(int connection) {
    std::string head;
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
        const ssize_t received = ::recv(connection, buffer, sizeof buffer, 0);
        if (received <= 0) {
            return;
        }
        head.append(buffer, static_cast<std::size_t>(received));
    }
    const std::size_t pathBegin = head.find(' ') + 1;
    const Request request{head.substr(pathBegin, head.find(' ', pathBegin) - pathBegin),
                          header(head, "range")};

    Route route{404, {}, {}, {}};
    bool honourRange = false;
    {
        const std::lock_guard lock(mutex_);
        requests_.push_back(request);
        if (const auto found = routes_.find(request.path); found != routes_.end()) {
            route = found->second;
        }
        honourRange = !ignoreRange_;
    }

    if (!route.verbatim.empty()) {
        sendAll(connection, route.verbatim);
        ::shutdown(connection, SHUT_RDWR);
        return;
    }
    std::string extra;
    std::string_view body = route.body;
    int status = route.status;
    if (status == 302) {
        extra = "Location: " + route.location + "\r\n";
    }
    if (status == 200 && honourRange && !request.range.empty()) {
        const auto start = rangeStart(request.range);
        if (start && *start >= route.body.size()) {
            status = 416;
            extra = "Content-Range: bytes */" + std::to_string(route.body.size()) + "\r\n";
            body = {};
        } else if (start) {
            status = 206;
            extra = "Content-Range: bytes " + std::to_string(*start) + "-" +
                    std::to_string(route.body.size() - 1) + "/" +
                    std::to_string(route.body.size()) + "\r\n";
            body.remove_prefix(*start);
        }
    }
    const std::string response = "HTTP/1.1 " + std::to_string(status) + " " + reason(status) +
                                 "\r\nContent-Length: " + std::to_string(body.size()) +
                                 "\r\nConnection: close\r\n" + extra + "\r\n";
    if (sendAll(connection, response)) {
        sendBody(connection, body);
    }
    ::shutdown(connection, SHUT_RDWR);
}

bool LoopbackHttpServer::sendBody(int connection, std::string_view body) {
    std::unique_lock lock(mutex_);
    if (cutsLeft_ > 0) {
        --cutsLeft_;
        body = body.substr(0, std::min(body.size(), cutAfter_));
    }
    if (holdPending_) {
        holdPending_ = false;
        const std::string_view first = body.substr(0, std::min(body.size(), holdAfter_));
        lock.unlock();
        if (!sendAll(connection, first)) {
            return false;
        }
        lock.lock();
        held_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return released_; });
        body.remove_prefix(first.size());
    }
    lock.unlock();
    return sendAll(connection, body);
}

}  // namespace transcriber::test
