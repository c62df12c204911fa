#include "summary/llama/LlamaStart.h"

#include <mutex>

#include "engines/CpuBackend.h"
#include "engines/EngineLogs.h"
#include "llama.h"
#include "log.h"

namespace transcriber {

void silenceLlamaLogs() {
    static std::once_flag once;
    std::call_once(once, [] {
        silenceEngineLogs();
        // llama.cpp's helper library (chat templates, grammar, sampling) logs on its own.
        common_log_set_verbosity_thold(-1);
    });
}

bool startLlamaCpp() {
    silenceLlamaLogs();
    // Without a CPU backend llama.cpp would look for one itself, in the working directory too.
    if (!cpuBackend()) {
        return false;
    }
    static std::once_flag once;
    std::call_once(once, [] { llama_backend_init(); });
    return true;
}

}  // namespace transcriber
