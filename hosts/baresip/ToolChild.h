// One started transcriber-tool process with pipes on its standard input and output. Started
// with posix_spawn: every descriptor but the two pipes and /dev/null on standard error is closed
// in the child (baresip's SIP and RTP sockets must not live on in it), the signal mask and
// dispositions are reset, and the child gets a process group of its own so that a terminal's
// Ctrl-C reaches baresip, which ends the call in order, and not the tool.
// Made on baresip's main thread; the call's writer thread writes, kills and reaps it, the
// call's reader thread reads from it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace transcribe {

class ToolChild {
  public:
    // Starts `program` with `arguments`; on failure returns a child that is not running and
    // whose startError() says why.
    static ToolChild start(const std::string& program, const std::vector<std::string>& arguments);

    ToolChild() = default;
    ToolChild(ToolChild&& other) noexcept;
    ToolChild& operator=(ToolChild&& other) noexcept;
    ToolChild(const ToolChild&) = delete;
    ToolChild& operator=(const ToolChild&) = delete;
    ~ToolChild();

    bool running() const { return pid_ > 0; }
    const std::string& startError() const { return startError_; }

    // Writes what the pipe takes now without waiting: the count written (0 when the pipe is
    // full), or -1 when the tool no longer reads its input. Never raises SIGPIPE in the process.
    long writeSome(const char* data, size_t size);
    void closeInput();

    // Blocking read of the tool's standard output; 0 at its end.
    size_t read(char* buffer, size_t size);

    // Waits for the process to exit until `deadline`, kills it (SIGKILL) after that, and reaps
    // it. Returns a description of how it ended, for the log.
    std::string reap(std::chrono::steady_clock::time_point deadline);

  private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::string startError_;
};

}  // namespace transcribe
