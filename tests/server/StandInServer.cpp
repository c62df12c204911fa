#include "tests/server/StandInServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace transcriber {
namespace {

SSL_CTX* selfSignedContext() {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* certificate = X509_new();
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
    X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 3600);
    X509_set_pubkey(certificate, key);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(certificate, name);
    X509_sign(certificate, key, EVP_sha256());
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate(context, certificate);
    SSL_CTX_use_PrivateKey(context, key);
    X509_free(certificate);
    EVP_PKEY_free(key);
    return context;
}

class PlainConnection : public StandInConnection {
  public:
    PlainConnection(int socket, const std::atomic<bool>& stopping)
        : socket_(socket), stopping_(stopping) {}
    void send(std::string_view bytes) override {
        while (!bytes.empty()) {
            const auto sent = ::send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (sent <= 0) {
                return;
            }
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        }
    }
    void hang() override {
        while (!stopping_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

  private:
    int socket_;
    const std::atomic<bool>& stopping_;
};

// Reads one request, its head and as much body as its Content-Length says; false when the peer
// went away first.
template <class Read>
bool readRequest(Read read, StandInRequest& request) {
    std::string data;
    char buffer[4096];
    std::size_t headEnd = std::string::npos;
    std::size_t length = 0;
    while (true) {
        if (headEnd == std::string::npos) {
            headEnd = data.find("\r\n\r\n");
            if (headEnd != std::string::npos) {
                const std::string head = data.substr(0, headEnd);
                const auto lineEnd = head.find("\r\n");
                const std::string first = head.substr(0, lineEnd);
                request.method = first.substr(0, first.find(' '));
                const auto pathStart = first.find(' ') + 1;
                request.path = first.substr(pathStart, first.find(' ', pathStart) - pathStart);
                request.headers = head.substr(lineEnd == std::string::npos ? head.size() : lineEnd);
                for (const char* field : {"Content-Length:", "content-length:"}) {
                    const auto at = head.find(field);
                    if (at != std::string::npos) {
                        length = std::stoul(head.substr(at + 15));
                    }
                }
            }
        }
        if (headEnd != std::string::npos && data.size() >= headEnd + 4 + length) {
            request.body = data.substr(headEnd + 4, length);
            return true;
        }
        const int got = read(buffer, static_cast<int>(sizeof buffer));
        if (got <= 0) {
            return false;
        }
        data.append(buffer, static_cast<std::size_t>(got));
    }
}

}  // namespace

StandInServer::StandInServer(Handler handler, bool tls) : handler_(std::move(handler)), tls_(tls) {
    if (tls_) {
        tlsContext_ = selfSignedContext();
    }
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        throw std::runtime_error("stand-in server: no socket");
    }
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { acceptLoop(); });
}

StandInServer::~StandInServer() {
    stopping_ = true;
    acceptor_.join();
    std::vector<std::thread> connections;
    {
        const std::lock_guard lock(mutex_);
        connections.swap(connections_);
    }
    for (auto& connection : connections) {
        connection.join();
    }
    ::close(listener_);
    if (tlsContext_ != nullptr) {
        SSL_CTX_free(static_cast<SSL_CTX*>(tlsContext_));
    }
}

std::string StandInServer::url() const {
    return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

std::vector<StandInRequest> StandInServer::requests() const {
    const std::lock_guard lock(mutex_);
    return requests_;
}

void StandInServer::acceptLoop() {
    while (!stopping_) {
        pollfd waiting{listener_, POLLIN, 0};
        if (::poll(&waiting, 1, 20) <= 0) {
            continue;
        }
        const int socket = ::accept(listener_, nullptr, nullptr);
        if (socket < 0) {
            continue;
        }
        const std::lock_guard lock(mutex_);
        connections_.emplace_back([this, socket] { serve(socket); });
    }
}

void StandInServer::serve(int socket) {
    StandInRequest request;
    if (!tls_) {
        const bool read = readRequest(
            [socket](char* buffer, int size) {
                return static_cast<int>(::recv(socket, buffer, static_cast<std::size_t>(size), 0));
            },
            request);
        if (read) {
            {
                const std::lock_guard lock(mutex_);
                requests_.push_back(request);
            }
            PlainConnection connection(socket, stopping_);
            handler_(request, connection);
        }
    } else {
        // The client is expected to reject the certificate: the handshake is all that happens.
        SSL* session = SSL_new(static_cast<SSL_CTX*>(tlsContext_));
        SSL_set_fd(session, socket);
        if (SSL_accept(session) == 1) {
            const bool read = readRequest(
                [session](char* buffer, int size) { return SSL_read(session, buffer, size); },
                request);
            if (read) {
                const std::lock_guard lock(mutex_);
                requests_.push_back(request);
            }
        }
        SSL_free(session);
    }
    ::close(socket);
}

std::string httpAnswer(int status, std::string_view contentType, std::string_view body) {
    return "HTTP/1.1 " + std::to_string(status) +
           " X\r\nContent-Type: " + std::string(contentType) +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
           std::string(body);
}

std::string streamHead(std::string_view contentType) {
    return "HTTP/1.1 200 OK\r\nContent-Type: " + std::string(contentType) +
           "\r\nConnection: close\r\n\r\n";
}

}  // namespace transcriber
