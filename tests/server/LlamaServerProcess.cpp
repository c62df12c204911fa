#include "tests/server/LlamaServerProcess.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "summary/server/ServerExchange.h"
#include "tests/server/LoopbackPort.h"

namespace transcriber {
namespace {

bool healthy(const std::string& url) {
    ServerTimeouts timeouts;
    timeouts.connect = timeouts.firstByte = timeouts.stall = timeouts.whole =
        std::chrono::milliseconds(1000);
    try {
        exchangeWithServer({url + "/health", "", ""}, timeouts, 1 << 16,
                           [](const ServerAnswerHead&, std::string_view) {});
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

LlamaServerProcess::LlamaServerProcess(const std::filesystem::path& executable,
                                       const std::filesystem::path& model,
                                       const std::filesystem::path& log, Options options)
    : port_(unusedLoopbackPort()) {
    std::vector<std::string> arguments{executable.string(),
                                       "--model",
                                       model.string(),
                                       "--host",
                                       "127.0.0.1",
                                       "--port",
                                       std::to_string(port_),
                                       "--parallel",
                                       std::to_string(options.parallel),
                                       "--ctx-size",
                                       std::to_string(options.slotContext * options.parallel),
                                       "--threads",
                                       std::to_string(options.threads),
                                       "--threads-batch",
                                       std::to_string(options.threads),
                                       "--no-warmup"};
    if (!options.mapModel) {
        arguments.emplace_back("--no-mmap");
    }
    for (const std::int32_t token : options.bannedTokens) {
        arguments.emplace_back("--logit-bias");
        arguments.push_back(std::to_string(token) + "-inf");
    }
    std::vector<char*> argv;
    for (auto& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
        const int output = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(output, STDOUT_FILENO);
        ::dup2(output, STDERR_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + options.startTimeout;
    while (!healthy(url())) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_ ||
            std::chrono::steady_clock::now() > deadline) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            throw std::runtime_error("llama-server did not start; see " + log.string());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
}

LlamaServerProcess::~LlamaServerProcess() {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
}

}  // namespace transcriber
