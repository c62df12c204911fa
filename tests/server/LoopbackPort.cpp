/*
 * Finds a free loopback port by binding a throwaway TCP socket and reading back its address.
 */
#include "tests/server/LoopbackPort.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace transcriber {

int unusedLoopbackPort() {
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays zero here, which tells bind to let the kernel choose.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ::bind(probe, reinterpret_cast<sockaddr*>(&address), size);
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(probe);
    return ntohs(address.sin_port);
}

}  // namespace transcriber
