#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>

namespace transcriber {

// Reads up to `size` bytes at `offset` of fd into `into`, riding out interruptions: the count read
// (0 at the end of the file), nullopt when the descriptor fails. Any thread.
std::optional<std::size_t> readAt(int fd, char* into, std::size_t size, off_t offset);

}  // namespace transcriber
