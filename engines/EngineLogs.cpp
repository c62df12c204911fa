#include "engines/EngineLogs.h"

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "ggml.h"
#include "llama.h"
#include "whisper.h"

namespace transcriber {
namespace {

void discard(ggml_log_level, const char*, void*) {}

std::atomic<EngineAbortHandler> abortHandler{nullptr};

// ggml's message names a source line in English; the handler brings the tool's own text.
void endOnAbort(const char*) {
    if (const EngineAbortHandler handler = abortHandler.load()) {
        handler();
    }
    std::_Exit(1);
}

}  // namespace

void silenceEngineLogs() {
    static std::once_flag once;
    std::call_once(once, [] {
        ggml_log_set(discard, nullptr);
        whisper_log_set(discard, nullptr);
        llama_log_set(discard, nullptr);
    });
}

void routeEngineAborts(EngineAbortHandler handler) {
    abortHandler = handler;
    ggml_set_abort_callback(endOnAbort);
}

}  // namespace transcriber
