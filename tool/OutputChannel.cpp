#include "tool/OutputChannel.h"

#include <unistd.h>

#include "base/WholeWrites.h"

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

}  // namespace

bool emitLine(int fd, const nlohmann::json& event) {
    std::string line;
    if (!serialiseEvent(event, line)) {
        return true;
    }
    line.push_back('\n');
    const std::lock_guard<std::mutex> hold(outputLock());
    return writeAll(fd, line);
}

bool emit(const nlohmann::json& event) { return emitLine(STDOUT_FILENO, event); }

}  // namespace transcriber
