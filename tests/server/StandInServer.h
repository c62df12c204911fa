#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace transcriber {

// One request as the stand-in server read it.
struct StandInRequest {
    std::string method;
    std::string path;
    std::string headers;  // the raw header lines
    std::string body;
};

// The open connection a handler answers on.
class StandInConnection {
  public:
    virtual ~StandInConnection() = default;
    virtual void send(std::string_view bytes) = 0;
    // Keeps the connection open, silent, until the server stops.
    virtual void hang() = 0;
};

// A scripted HTTP server on 127.0.0.1 (with a throw-away self-signed certificate when `tls`), for
// the server faults a real server cannot be made to show. Each connection is read up to the end
// of its request's body and handed to `handler` on a thread of its own; the connection closes
// when the handler returns. Stops and joins everything in its destructor.
class StandInServer {
  public:
    using Handler = std::function<void(const StandInRequest&, StandInConnection&)>;

    explicit StandInServer(Handler handler, bool tls = false);
    ~StandInServer();
    StandInServer(const StandInServer&) = delete;
    StandInServer& operator=(const StandInServer&) = delete;

    std::string url() const;
    std::vector<StandInRequest> requests() const;

  private:
    void acceptLoop();
    void serve(int socket);

    Handler handler_;
    bool tls_;
    void* tlsContext_ = nullptr;  // SSL_CTX when tls_
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_ = false;
    mutable std::mutex mutex_;
    std::vector<StandInRequest> requests_;  // guarded by mutex_
    std::vector<std::thread> connections_;  // guarded by mutex_
    std::thread acceptor_;
};

// A whole HTTP/1.1 answer with a body of known length.
std::string httpAnswer(int status, std::string_view contentType, std::string_view body);
// The head of an answer whose body runs until the connection closes.
std::string streamHead(std::string_view contentType);

}  // namespace transcriber
