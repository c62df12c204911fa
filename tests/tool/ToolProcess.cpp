/*
 * Runs a program as a child process with pipes on its standard streams, so that a test can feed
 * it, read its answers and collect its end. Both output streams are read in fillOutput: standard
 * output gathers in pendingOutput_, from which readLine cuts lines, and standard error in
 * standardError_, which finish hands over. Reads and the final wait keep to a deadline, so a
 * hanging program cannot hang the test there. The functions at the end build input bytes:
 * length-prefixed frames and 16-bit samples, low byte first.
 */
#include "tests/tool/ToolProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <numbers>
#include <stdexcept>

#include "base/WholeWrites.h"

namespace transcriber::testing {

namespace {

void check(bool ok, const char* what) {
    if (!ok) {
        throw std::runtime_error(what);
    }
}

// The result points into the given strings, so they must outlive it unchanged. The null pointer at
// the end marks where the list stops for posix_spawn.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> result;
    for (auto& text : texts) {
        result.push_back(text.data());
    }
    result.push_back(nullptr);
    return result;
}

// The command line that runs a program of this build: the program itself, or, where the test's
// build names an emulator (its words separated by '|'), the emulator with the program: a cross
// build's tests run emulated, and so must the programs they start.
std::vector<std::string> commandLine(const std::string& executable,
                                     const std::vector<std::string>& arguments) {
    std::vector<std::string> words;
#ifdef TRANSCRIBER_TEST_EMULATOR
    const std::string emulator = TRANSCRIBER_TEST_EMULATOR;
    // For "a|bc" the words are at 0 to 1 and 2 to 4; start then becomes 5, past the size of 4, and
    // the loop ends.
    for (std::size_t start = 0; start <= emulator.size();) {
        const std::size_t end = std::min(emulator.find('|', start), emulator.size());
        words.push_back(emulator.substr(start, end - start));
        start = end + 1;
    }
#endif
    words.push_back(executable);
    words.insert(words.end(), arguments.begin(), arguments.end());
    return words;
}

// Never negative, because poll takes a negative timeout as waiting without end.
int remainingMilliseconds(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

void closeQuietly(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

}  // namespace

ToolProcess::ToolProcess(const std::string& executable, const std::vector<std::string>& arguments,
                         const std::vector<std::string>& environment, Streams streams) {
    // The tool may stop reading before the test stops writing.
    std::signal(SIGPIPE, SIG_IGN);
    int in[2], out[2], err[2], wrongWay[2];
    // Close-on-exec keeps these descriptors out of the child, except for the copies dup2 makes on
    // 0, 1 and 2. A child holding the write end of its own input would never see that input end.
    check(::pipe2(in, O_CLOEXEC) == 0 && ::pipe2(out, O_CLOEXEC) == 0 &&
              ::pipe2(err, O_CLOEXEC) == 0 && ::pipe2(wrongWay, O_CLOEXEC) == 0,
          "pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    switch (streams.input) {
        case Input::pipe:
            posix_spawn_file_actions_adddup2(&actions, in[0], 0);
            break;
        case Input::closed:
            posix_spawn_file_actions_addclose(&actions, 0);
            break;
        // Descriptor 0 is then open but cannot be read from. The read end stays open in
        // heldReadEnd_, so the pipe keeps a reader.
        case Input::writeEndOfPipe:
            posix_spawn_file_actions_adddup2(&actions, wrongWay[1], 0);
            break;
    }
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    if (streams.errorClosed) {
        posix_spawn_file_actions_addclose(&actions, 2);
    } else {
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    }
    std::vector<std::string> argv = commandLine(executable, arguments);
    std::vector<std::string> envp = environment;
    // A sanitizer build's settings (suppressions, for example) reach the tool too.
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"}) {
        if (const char* value = std::getenv(name)) {
            envp.push_back(std::string(name) + "=" + value);
        }
    }
    // The first word is used as a path, without a search through PATH. The child gets just the
    // variables in envp, not the test's whole environment.
    const int spawned = ::posix_spawn(&pid_, argv.front().c_str(), &actions, nullptr,
                                      pointers(argv).data(), pointers(envp).data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    ::close(wrongWay[1]);
    heldReadEnd_ = wrongWay[0];
    input_ = in[1];
    output_ = out[0];
    error_ = err[0];
    check(spawned == 0, "posix_spawn");
}

// finish sets pid_ to -1 once the child is collected. The check matters, since kill with -1 would
// signal every process the user may signal.
ToolProcess::~ToolProcess() {
    closeQuietly(input_);
    closeQuietly(output_);
    closeQuietly(error_);
    closeQuietly(heldReadEnd_);
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

bool ToolProcess::write(const std::string& bytes) { return writeAll(input_, bytes); }

// Returns how many bytes the pipe took, which the tool need not have read yet. The count is below
// the full size if the time runs out or the tool closes its input.
std::size_t ToolProcess::writeFor(const std::string& bytes, std::chrono::milliseconds duration) {
    const auto deadline = std::chrono::steady_clock::now() + duration;
    // The flags are put back at the end, so that later writes block again.
    const int flags = ::fcntl(input_, F_GETFL);
    ::fcntl(input_, F_SETFL, flags | O_NONBLOCK);
    std::size_t done = 0;
    while (done < bytes.size() && std::chrono::steady_clock::now() < deadline) {
        const ssize_t written = ::write(input_, bytes.data() + done, bytes.size() - done);
        // A full pipe gives EAGAIN; poll then waits for room, at most until the deadline, and the
        // loop goes on after the bytes already taken.
        if (written > 0) {
            done += static_cast<std::size_t>(written);
        } else if (written < 0 && (errno == EAGAIN || errno == EINTR)) {
            pollfd room{input_, POLLOUT, 0};
            ::poll(&room, 1, remainingMilliseconds(deadline));
        } else {
            break;
        }
    }
    ::fcntl(input_, F_SETFL, flags);
    return done;
}

void ToolProcess::closeInput() { closeQuietly(input_); }

// Lines already in pendingOutput_ can still be read afterwards; fillOutput merely stops watching
// the stream.
void ToolProcess::closeOutput() {
    closeQuietly(output_);
    outputEnded_ = true;
}

// Reads whatever the tool writes on either stream until the deadline or until output has new
// bytes; returns false at the deadline.
bool ToolProcess::fillOutput(std::chrono::steady_clock::time_point deadline) {
    while (true) {
        // poll skips entries with a negative descriptor, which takes out an ended output as well
        // as a closed error_. Watching both streams keeps the tool from blocking on a full error
        // pipe while the test waits for output.
        pollfd watched[] = {{outputEnded_ ? -1 : output_, POLLIN, 0}, {error_, POLLIN, 0}};
        const int ready = ::poll(watched, 2, remainingMilliseconds(deadline));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            return false;
        }
        char buffer[65536];
        // Tested against 0 and not POLLIN, because a closed pipe may report only POLLHUP. The read
        // then returns 0 and the stream is closed here.
        if (watched[1].revents != 0) {
            const ssize_t read = ::read(error_, buffer, sizeof buffer);
            if (read > 0) {
                standardError_.append(buffer, static_cast<std::size_t>(read));
            } else {
                closeQuietly(error_);
            }
        }
        if (watched[0].revents != 0) {
            const ssize_t read = ::read(output_, buffer, sizeof buffer);
            if (read > 0) {
                pendingOutput_.append(buffer, static_cast<std::size_t>(read));
            } else {
                // The end of output also returns true, so the caller has to look at outputEnded_
                // before it waits again.
                outputEnded_ = true;
            }
            return true;
        }
        // With both streams gone, poll would have nothing to watch and would sleep until the
        // deadline.
        if (outputEnded_ && error_ < 0) {
            return true;
        }
    }
}

// Looks through the buffered bytes first, so a complete line is returned even when the timeout is
// zero or the output has ended. An empty result means deadline or end of output; a partial line
// stays in pendingOutput_.
std::optional<std::string> ToolProcess::readLine(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        const auto feed = pendingOutput_.find('\n');
        if (feed != std::string::npos) {
            std::string line = pendingOutput_.substr(0, feed);
            pendingOutput_.erase(0, feed + 1);
            return line;
        }
        if (outputEnded_ || !fillOutput(deadline)) {
            return std::nullopt;
        }
    }
}

// One timeout covers all the steps: reading the remaining lines, emptying standard error and
// waiting for the exit.
ToolProcess::Outcome ToolProcess::finish(bool closeInputFirst, std::chrono::milliseconds timeout) {
    if (closeInputFirst) {
        closeInput();
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    Outcome outcome;
    while (auto line = readLine(std::chrono::duration_cast<std::chrono::milliseconds>(
               deadline - std::chrono::steady_clock::now()))) {
        outcome.lines.push_back(std::move(*line));
    }
    if (!pendingOutput_.empty()) {
        // An unterminated last line is kept so the test can see it.
        outcome.lines.push_back(pendingOutput_ + "<no line feed>");
        pendingOutput_.clear();
    }
    // Marking the output as ended makes fillOutput watch standard error alone, until that closes
    // or the deadline passes.
    while (error_ >= 0 && std::chrono::steady_clock::now() < deadline) {
        outputEnded_ = true;
        fillOutput(deadline);
    }
    int status = 0;
    while (true) {
        // waitpid has no timeout of its own, so it is asked without blocking every 2 ms. A tool
        // can close its streams and still be running.
        const pid_t waited = ::waitpid(pid_, &status, WNOHANG);
        if (waited == pid_) {
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            status = -1;
            break;
        }
        ::usleep(2000);
    }
    pid_ = -1;
    // An exit code of 3 gives 3; death by a signal and being killed at the deadline both give -1.
    outcome.exitStatus = status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    outcome.standardError = standardError_;
    return outcome;
}

// One byte of kind, four bytes of payload length with the lowest first, then the payload. For 300
// bytes (0x012C) the length is written as 2C 01 00 00.
std::string frame(char kind, const std::string& payload) {
    std::string bytes(1, kind);
    const auto length = static_cast<std::uint32_t>(payload.size());
    for (unsigned shift = 0; shift < 32; shift += 8) {
        bytes.push_back(static_cast<char>((length >> shift) & 0xFFU));
    }
    return bytes + payload;
}

// Positions past the end of the samples become silence, so the result has 2 * count bytes. A
// sample of 0.5 scales to 16383.5, rounds to 16384 (0x4000) and is written as 00 40.
std::string pcmFromFloats(const std::vector<float>& samples, std::size_t from, std::size_t count) {
    std::string bytes;
    for (std::size_t i = from; i < from + count; ++i) {
        const float sample = i < samples.size() ? samples[i] : 0.0f;
        const auto value =
            static_cast<std::int16_t>(std::lround(std::clamp(sample, -1.0f, 1.0f) * 32767.0f));
        const auto bits = static_cast<std::uint16_t>(value);
        bytes.push_back(static_cast<char>(bits & 0xFF));
        bytes.push_back(static_cast<char>(bits >> 8));
    }
    return bytes;
}

// The amplitude is in 16-bit sample units, not a fraction of 1, and must not exceed 32767, as
// nothing is clamped here. At a rate of 16000, 0.02 seconds give 320 samples or 640 bytes.
std::string tone(double seconds, double rate, double amplitude, double hertz) {
    const auto count = static_cast<std::size_t>(std::llround(seconds * rate));
    std::string bytes;
    bytes.reserve(count * 2);
    for (std::size_t index = 0; index < count; ++index) {
        const double phase = 2.0 * std::numbers::pi * hertz * static_cast<double>(index) / rate;
        const auto sample = static_cast<std::int16_t>(std::lround(amplitude * std::sin(phase)));
        const auto bits = static_cast<std::uint16_t>(sample);
        bytes.push_back(static_cast<char>(bits & 0xFFU));
        bytes.push_back(static_cast<char>(bits >> 8U));
    }
    return bytes;
}

// Gives the same bytes as pcmFromFloats for the same arguments. With 4 samples, from 3 and count
// 2, it writes the last sample and one zero.
std::string pcm(const std::vector<float>& samples, std::size_t from, std::size_t count) {
    std::string bytes;
    bytes.reserve(count * 2);
    for (std::size_t i = from; i < from + count; ++i) {
        const float sample = i < samples.size() ? samples[i] : 0.0f;
        const auto value =
            static_cast<std::int16_t>(std::lround(std::clamp(sample, -1.0f, 1.0f) * 32767.0f));
        const auto bits = static_cast<std::uint16_t>(value);
        bytes.push_back(static_cast<char>(bits & 0xFFU));
        bytes.push_back(static_cast<char>(bits >> 8U));
    }
    return bytes;
}

}  // namespace transcriber::testing
