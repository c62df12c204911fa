#pragma once

#include <optional>
#include <string>
#include <vector>

namespace transcriber {

// The CPU code the engines run on. ggml's CPU backend comes as one loadable module per CPU
// variant (libggml-cpu-<variant>.so), installed in the folder of the executable itself; the best
// variant this processor runs is loaded once. Modules are taken from that folder only, never from
// the working directory or a folder named in GGML_BACKEND_PATH, so no file planted beside the
// host can run code in the tool.
struct CpuBackend {
    std::string variant;                // "haswell" for libggml-cpu-haswell.so
    std::vector<std::string> features;  // what the variant uses: "AVX2", "FMA", "DOTPROD", ...
};

// Loads the CPU backend on the first call (engine logs silenced first: the loader reports to
// standard error) and returns the same answer on every call, from any thread. Nothing when no
// module here runs on this processor; then no engine function may be called at all, because
// llama.cpp would search the working directory for backends itself.
const std::optional<CpuBackend>& cpuBackend();

// A function the loaded CPU module exports beyond ggml's backend interface (its thread pool, for
// one); null when there is no such function or no module.
void* cpuBackendFunction(const char* name);

}  // namespace transcriber
