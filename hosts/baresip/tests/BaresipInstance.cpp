/*
 * Runs a baresip process for a loopback test and steers it through a pipe and a log file. The
 * constructor picks a port, fills the folder with module links, config and accounts, spawns the
 * process and returns once the log says it is ready. After that, commands go in through the pipe
 * and their effects are seen by polling the log. quit() reaps the process and clears pid_, which
 * the destructor checks before it stops a process that still runs and closes the pipe.
 */
#include "hosts/baresip/tests/BaresipInstance.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace loopback {
namespace {

bool bindable(int type, uint16_t port) {
    const int fd = ::socket(AF_INET, type, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return ok;
}

// Binds a UDP socket to port 0, which makes the kernel choose a free port, and reads the choice
// back with getsockname. This says nothing about TCP, which freeSipPort() tests itself.
uint16_t anyFreePort() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t size = sizeof(address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    return ntohs(address.sin_port);
}

void writeFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path) << text;
}

}  // namespace

std::string baresipExecutable() {
    for (const char* candidate : {"/usr/bin/baresip", "/usr/local/bin/baresip"}) {
        if (::access(candidate, X_OK) == 0) {
            return candidate;
        }
    }
    return "";
}

std::filesystem::path baresipModuleFolder() {
    for (const char* candidate : {"/usr/lib/baresip/modules", "/usr/local/lib/baresip/modules"}) {
        // aufile.so serves as the marker because the constructor links it for each instance; a
        // folder without it is passed over.
        if (std::filesystem::exists(std::filesystem::path(candidate) / "aufile.so")) {
            return candidate;
        }
    }
    return {};
}

uint16_t freeSipPort() {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const uint16_t port = anyFreePort();
        // UDP on the port itself was just bound by anyFreePort(), so the other three combinations
        // are tested: for 41000 these are TCP 41000, UDP 41001 and TCP 41001. The upper limit also
        // keeps port + 1 within 16 bits.
        if (port < 60000 && bindable(SOCK_STREAM, port) && bindable(SOCK_DGRAM, port + 1) &&
            bindable(SOCK_STREAM, port + 1)) {
            return port;
        }
    }
    throw std::runtime_error("no free SIP port on 127.0.0.1");
}

BaresipInstance::BaresipInstance(InstanceSetup setup) : setup_(std::move(setup)) {
    namespace fs = std::filesystem;
    // Must come before the config and accounts are written, since both contain the port, the
    // latter through uri().
    port_ = freeSipPort();
    const fs::path modules = setup_.folder / "modules";
    fs::create_directories(modules);
    std::vector<std::string> wanted = {"stdio.so", "menu.so", "account.so", "aufile.so",
                                       "g711.so",  "g722.so", "opus.so"};
    wanted.insert(wanted.end(), setup_.modules.begin(), setup_.modules.end());
    for (const std::string& module : wanted) {
        // create_symlink throws if the link already exists, so the folder must not hold links from
        // an earlier run.
        fs::create_symlink(baresipModuleFolder() / module, modules / module);
    }
    for (const auto& [module, path] : setup_.ownModules) {
        fs::create_symlink(path, modules / module);
        // Joining the list gives the test's own module a config line below, after those of
        // baresip's modules.
        wanted.push_back(module);
    }

    std::ostringstream config;
    config << "poll_method epoll\n"
           << "sip_listen 127.0.0.1:" << port_ << "\n"
           << "net_interface 127.0.0.1\n"
           << "audio_source aufile," << setup_.source.string() << "\n"
           << "audio_player none,none\naudio_alert none,none\n"
           << "ausrc_srate 16000\nausrc_channels 1\n"
           << "module_path " << modules.string() << "\n";
    // baresip takes application modules from module_app lines and modules it needs only while
    // starting from module_tmp lines; the others get a plain module line.
    for (const std::string& module : wanted) {
        if (module == "menu.so") {
            config << "module_app menu.so\n";
        } else if (module == "account.so") {
            config << "module_tmp account.so\n";
        } else {
            config << "module " << module << "\n";
        }
    }
    for (const auto& [key, value] : setup_.settings) {
        config << key << " " << value << "\n";
    }
    writeFile(setup_.folder / "config", config.str());
    // regint=0 turns registration off, as there is no SIP server here, and answermode=auto lets a
    // call be established by one side's /dial alone.
    writeFile(setup_.folder / "accounts",
              "<" + uri() + ">;regint=0;answermode=auto;audio_codecs=" + setup_.codec + "\n");

    int input[2];
    // Close-on-exec keeps the write end out of this child and of instances started later, so
    // closing commands_ really ends the child's input. The copy made by dup2 for standard input
    // does not carry the flag.
    if (::pipe2(input, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe");
    }
    const std::string logPath = (setup_.folder / "baresip.log").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, logPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Has to follow the open of standard output: the actions run in order, and this one copies
    // whatever descriptor 1 is by then, so both streams share the log.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);

    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        environment.emplace_back(*entry);
    }
    for (const auto& [key, value] : setup_.environment) {
        environment.push_back(key + "=" + value);
    }
    std::vector<char*> envp;
    // envp points into these strings, so environment must be complete before this loop and outlive
    // the spawn.
    for (std::string& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    const std::string executable = baresipExecutable();
    const std::string folderArgument = setup_.folder.string();
    char* argv[] = {const_cast<char*>(executable.c_str()), const_cast<char*>("-f"),
                    const_cast<char*>(folderArgument.c_str()), nullptr};
    const int error = posix_spawn(&pid_, executable.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    if (error != 0) {
        ::close(input[1]);
        throw std::runtime_error("cannot start baresip");
    }
    commands_ = input[1];
    if (!waitForLog("baresip is ready.", std::chrono::seconds(10))) {
        throw std::runtime_error("baresip " + setup_.name + " did not start:\n" + log());
    }
}

BaresipInstance::~BaresipInstance() {
    // quit() writes to the pipe, so the pipe is closed after it. If the test has already called
    // quit(), pid_ is -1 and there is nothing to wait for.
    if (pid_ > 0) {
        quit(std::chrono::seconds(5));
    }
    if (commands_ >= 0) {
        ::close(commands_);
    }
}

std::string BaresipInstance::uri() const {
    return "sip:" + setup_.name + "@127.0.0.1:" + std::to_string(port_);
}

void BaresipInstance::command(const std::string& line) {
    const std::string text = line + "\n";
    if (::write(commands_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        throw std::runtime_error("cannot send a command to baresip " + setup_.name);
    }
}

std::string BaresipInstance::log() const {
    std::ifstream file(setup_.folder / "baresip.log");
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

bool BaresipInstance::waitForLog(const std::string& text, std::chrono::milliseconds timeout,
                                 size_t count) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Reads the whole log each round, so matches from before this call count too; to wait for
        // a second call, ask for a count of 2.
        const std::string content = log();
        size_t found = 0;
        for (size_t at = content.find(text); at != std::string::npos;
             at = content.find(text, at + text.size())) {
            ++found;
        }
        if (found >= count) {
            return true;
        }
        // Checked after the search, so a timeout of 0 still looks at the log once.
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

bool BaresipInstance::quit(std::chrono::milliseconds timeout) {
    if (pid_ <= 0) {
        return true;
    }
    const std::string text = "/quit\n";
    [[maybe_unused]] const ssize_t sent = ::write(commands_, text.data(), text.size());
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    // With WNOHANG, waitpid returns 0 while the child still runs; any other result ends the loop.
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            pid_ = -1;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The process is reaped and its id may be reused, so it must not be signalled or waited for
    // again.
    pid_ = -1;
    // A non-zero exit code still counts as an exit; only an end by signal gives false.
    return WIFEXITED(status);
}

}  // namespace loopback
