#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace transcriber {

// llama.cpp's llama-server (built by scripts/build-llama-server) started on 127.0.0.1 with a
// model, for tests and benchmarks; stopped with the object. Its output goes to `log`.
class LlamaServerProcess {
  public:
    struct Options {
        int parallel = 1;        // slots; each gets `slotContext` tokens
        int slotContext = 8192;  // as the local engine's context
        int threads = 1;
        std::chrono::seconds startTimeout{120};  // a large model on a busy machine takes longer
        // Off: the weights are read into the server's own memory, so the pages of the file
        // that its repacked copy replaces do not stay mapped as well.
        bool mapModel = true;
        // Never sampled: the server's default for requests that bring no bias of their own.
        std::vector<std::int32_t> bannedTokens;
    };

    // Waits until the server answers /health (at most `startTimeout`); throws std::runtime_error
    // when it does not start.
    LlamaServerProcess(const std::filesystem::path& executable, const std::filesystem::path& model,
                       const std::filesystem::path& log, Options options);
    ~LlamaServerProcess();
    LlamaServerProcess(const LlamaServerProcess&) = delete;
    LlamaServerProcess& operator=(const LlamaServerProcess&) = delete;

    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    pid_t pid() const { return pid_; }

  private:
    int port_ = 0;
    pid_t pid_ = -1;
};

}  // namespace transcriber
