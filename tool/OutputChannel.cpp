#include "tool/OutputChannel.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace transcriber {

std::mutex& outputLock() {
    // Created on first use (thread-safe static initialisation) and never destroyed, so a line can
    // still be written while the process is ending.
    static std::mutex* const lock = new std::mutex;
    return *lock;
}

namespace {

bool serialiseEvent(const nlohmann::json& event, std::string& line) {
    try {
        line = event.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        return true;
    } catch (...) {
        return false;
    }
}

// Writes all bytes, riding out interruptions, short writes and a descriptor the host may have
// made non-blocking.
bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written > 0) {
            data += written;
            size -= static_cast<std::size_t>(written);
            continue;
        }
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd waitForRoom{fd, POLLOUT, 0};
            if (::poll(&waitForRoom, 1, -1) < 0 && errno != EINTR) {
                return false;
            }
            continue;
        }
        return false;
    }
    return true;
}

}  // namespace

bool emitLine(int fd, const nlohmann::json& event) {
    std::string line;
    if (!serialiseEvent(event, line)) {
        return true;
    }
    line.push_back('\n');
    const std::lock_guard<std::mutex> hold(outputLock());
    return writeAll(fd, line.data(), line.size());
}

bool emit(const nlohmann::json& event) { return emitLine(STDOUT_FILENO, event); }

}  // namespace transcriber
