/*
 * Reads with pread, which leaves the descriptor's own file offset untouched, so readers sharing
 * one descriptor do not move each other's position.
 */
#include "base/FileReads.h"

#include <unistd.h>

#include <cerrno>

namespace transcriber {

std::optional<std::size_t> readAt(int fd, char* into, std::size_t size, off_t offset) {
    while (true) {
        const ssize_t count = ::pread(fd, into, size, offset);
        if (count >= 0) {
            return static_cast<std::size_t>(count);
        }
        if (errno != EINTR) {
            return std::nullopt;
        }
    }
}

}  // namespace transcriber
