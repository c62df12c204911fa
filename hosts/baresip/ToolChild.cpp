/*
 * Starts a child process with a pipe to its input and one from its output, and sees to its end. A
 * started object holds the pid and the parent's two pipe ends; a move leaves -1 behind, so the
 * source no longer closes or reaps them. Writing is non-blocking and reading blocks, which lets
 * one thread pace its writes while another waits in read(). Normally closeInput() comes before
 * reap(); the destructor closes both pipes and reaps without a grace period if that has not
 * happened.
 */
#include "hosts/baresip/ToolChild.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

extern char** environ;

namespace transcribe {
namespace {

void closeDescriptor(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// A write to a pipe whose reader is gone raises SIGPIPE in the writing thread; blocked here and
// taken back afterwards, it never reaches baresip.
class SigpipeBlocked {
  public:
    SigpipeBlocked() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_, &previous_);
    }
    ~SigpipeBlocked() {
        const timespec zero{};
        // Takes a pending SIGPIPE off the thread before the old mask returns, otherwise it would
        // be delivered at that moment. The zero timeout makes the call return at once when none is
        // pending.
        while (sigtimedwait(&pipe_, nullptr, &zero) == SIGPIPE) {
        }
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    SigpipeBlocked(const SigpipeBlocked&) = delete;
    SigpipeBlocked& operator=(const SigpipeBlocked&) = delete;

  private:
    sigset_t pipe_;
    sigset_t previous_;
};

}  // namespace

ToolChild ToolChild::start(const std::string& program, const std::vector<std::string>& arguments) {
    ToolChild child;
    int toTool[2];
    int fromTool[2];
    // Close-on-exec keeps the pipe ends out of other programs the process starts; a stray copy of
    // the write end would hide the end of input from the tool.
    if (pipe2(toTool, O_CLOEXEC) != 0) {
        child.startError_ = std::strerror(errno);
        return child;
    }
    if (pipe2(fromTool, O_CLOEXEC) != 0) {
        child.startError_ = std::strerror(errno);
        ::close(toTool[0]);
        ::close(toTool[1]);
        return child;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toTool[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromTool[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // The actions run in the order they were added, so the originals are closed only after dup2
    // has made the copies on 0 and 1.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setpgroup(&attributes, 0);
    // The mask, signal set and group above take effect only with these flags.
    posix_spawnattr_setflags(
        &attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);

    pid_t pid = -1;
    const int error =
        posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The child's ends are closed in the parent right after the spawn: while it held fromTool[1],
    // read() would never see the end of the output.
    posix_spawnattr_destroy(&attributes);
    ::close(toTool[0]);
    ::close(fromTool[1]);
    if (error != 0) {
        // posix_spawn returns the error number itself, so errno is not used here.
        child.startError_ = std::strerror(error);
        ::close(toTool[1]);
        ::close(fromTool[0]);
        return child;
    }
    child.pid_ = pid;
    child.input_ = toTool[1];
    child.output_ = fromTool[0];
    // Affects only the parent's write end; the tool's standard input is the pipe's other end and
    // stays blocking.
    fcntl(child.input_, F_SETFL, fcntl(child.input_, F_GETFL) | O_NONBLOCK);
    return child;
}

ToolChild::ToolChild(ToolChild&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      input_(std::exchange(other.input_, -1)),
      output_(std::exchange(other.output_, -1)),
      startError_(std::move(other.startError_)) {}

ToolChild& ToolChild::operator=(ToolChild&& other) noexcept {
    if (this != &other) {
        closeDescriptor(input_);
        closeDescriptor(output_);
        pid_ = std::exchange(other.pid_, -1);
        input_ = std::exchange(other.input_, -1);
        output_ = std::exchange(other.output_, -1);
        startError_ = std::move(other.startError_);
    }
    return *this;
}

ToolChild::~ToolChild() {
    closeDescriptor(input_);
    closeDescriptor(output_);
    if (pid_ > 0) {
        // The deadline is now: a child that has already exited is just collected, any other is
        // killed.
        reap(std::chrono::steady_clock::now());
    }
}

long ToolChild::writeSome(const char* data, size_t size) {
    if (input_ < 0) {
        return -1;
    }
    SigpipeBlocked blocked;
    for (;;) {
        // May take only part of the data; the caller goes on from the returned count.
        const ssize_t count = ::write(input_, data, size);
        if (count >= 0) {
            return static_cast<long>(count);
        }
        if (errno == EAGAIN) {
            return 0;
        }
        if (errno != EINTR) {
            return -1;
        }
    }
}

void ToolChild::closeInput() { closeDescriptor(input_); }

size_t ToolChild::read(char* buffer, size_t size) {
    for (;;) {
        const ssize_t count = ::read(output_, buffer, size);
        if (count >= 0) {
            return static_cast<size_t>(count);
        }
        // An interrupted read is repeated, while any other error is reported like the end of the
        // output.
        if (errno != EINTR) {
            return 0;
        }
    }
}

std::string ToolChild::reap(std::chrono::steady_clock::time_point deadline) {
    if (pid_ <= 0) {
        return "not started";
    }
    int status = 0;
    bool killed = false;
    for (;;) {
        const pid_t done = waitpid(pid_, &status, WNOHANG);
        if (done == pid_ || (done < 0 && errno != EINTR)) {
            break;
        }
        // Killed once, then polled faster until waitpid() has collected it, so no zombie remains.
        if (!killed && std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid_, SIGKILL);
            killed = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(killed ? 5 : 20));
    }
    // The system may reuse the number from here on, so a second reap() or the destructor must not
    // signal it.
    pid_ = -1;
    if (killed) {
        return "killed after the timeout";
    }
    if (WIFEXITED(status)) {
        return "exit status " + std::to_string(WEXITSTATUS(status));
    }
    if (WIFSIGNALED(status)) {
        return std::string("ended by signal ") + strsignal(WTERMSIG(status));
    }
    return "ended";
}

}  // namespace transcribe
