#pragma once

#include <mutex>
#include <nlohmann/json.hpp>

namespace transcriber {

// The one process-wide lock of the tool: held only while one line goes to standard output, so
// lines from the driver and from both transcribers' result workers never interleave.
std::mutex& outputLock();

// Writes `event` as one compact JSON line (valid UTF-8, invalid input bytes replaced) to the file
// descriptor, with one write while outputLock() is held. An event that cannot be serialised is
// dropped silently. Returns false only when the line could not be written because the reader of
// the descriptor has gone away or the write failed; the caller decides what that means.
bool emitLine(int fd, const nlohmann::json& event);

// emitLine() to standard output, the host's end.
bool emit(const nlohmann::json& event);

}  // namespace transcriber
