#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace transcriber::testing {

// What the tool gets as standard input and error. A host normally gives pipes; a careless one
// starts the tool with a stream closed, or hands it the wrong end of a pipe.
enum class ToolInput { pipe, closed, writeEndOfPipe };
struct ToolStreams {
    ToolInput input = ToolInput::pipe;
    bool errorClosed = false;
};

// One run of the tool as a child process with pipes on all three standard streams, the way a
// host drives it.
class ToolProcess {
  public:
    struct Outcome {
        std::vector<std::string> lines;
        std::string standardError;
        int exitStatus = -1;  // -1 when the process did not exit normally
    };

    using Input = ToolInput;
    using Streams = ToolStreams;

    // `environment` entries are "NAME=value" and replace the whole environment.
    ToolProcess(const std::string& executable, const std::vector<std::string>& arguments,
                const std::vector<std::string>& environment, Streams streams = {});
    ~ToolProcess();
    ToolProcess(const ToolProcess&) = delete;
    ToolProcess& operator=(const ToolProcess&) = delete;

    // False once the tool no longer reads its input.
    bool write(const std::string& bytes);
    // Writes as much of `bytes` as the tool takes within `duration`, never waiting longer, and
    // returns how many bytes that was.
    std::size_t writeFor(const std::string& bytes, std::chrono::milliseconds duration);
    void closeInput();
    // Closes our end of the tool's standard output, as a host that stops listening would.
    void closeOutput();

    // The next complete line without its line feed, or nothing at the end of output or when none
    // came in time.
    std::optional<std::string> readLine(
        std::chrono::milliseconds timeout = std::chrono::seconds(20));

    // Closes the input (unless told to keep it open, to show that the tool ends without it), reads
    // everything that is left and waits for the exit. A tool that has not ended in time is killed
    // and reported with status -1.
    Outcome finish(bool closeInputFirst = true,
                   std::chrono::milliseconds timeout = std::chrono::seconds(30));

    pid_t pid() const { return pid_; }

  private:
    bool fillOutput(std::chrono::steady_clock::time_point deadline);

    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    int error_ = -1;
    int heldReadEnd_ = -1;  // of the pipe whose write end is the tool's input, kept open
    std::string pendingOutput_;
    std::string standardError_;
    bool outputEnded_ = false;
};

// Builds one frame: kind byte, little-endian length, payload.
std::string frame(char kind, const std::string& payload);
// Little-endian 16-bit PCM of samples[from, from + count) in -1..1 (clipped; silence past the end).
std::string pcmFromFloats(const std::vector<float>& samples, std::size_t from, std::size_t count);
// Little-endian 16-bit PCM of a sine tone (or silence with amplitude 0).
std::string tone(double seconds, double rate, double amplitude = 8000.0, double hertz = 440.0);
// Little-endian 16-bit PCM of count float samples (-1 to 1) from index `from`; silence past the
// end of the samples.
std::string pcm(const std::vector<float>& samples, std::size_t from, std::size_t count);

}  // namespace transcriber::testing
