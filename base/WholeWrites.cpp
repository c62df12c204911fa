/*
 * Loops over write until the view is empty, dropping from its front what each call took.
 */
#include "base/WholeWrites.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace transcriber {

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
            continue;
        }
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // Waits without a time limit; an interrupted poll just leads to another write, which
            // finds out whether there is room.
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

}  // namespace transcriber
