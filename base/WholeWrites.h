#pragma once

#include <string_view>

namespace transcriber {

// Writes all of bytes to fd, riding out interruptions, short writes and a descriptor someone
// made non-blocking (it waits for room). False when the descriptor fails or takes nothing.
// Any thread.
bool writeAll(int fd, std::string_view bytes);

}  // namespace transcriber
