#include "engines/EngineLogs.h"

#include <mutex>

#include "ggml.h"
#include "llama.h"
#include "whisper.h"

namespace transcriber {
namespace {

void discard(ggml_log_level, const char*, void*) {}

}  // namespace

void silenceEngineLogs() {
    static std::once_flag once;
    std::call_once(once, [] {
        ggml_log_set(discard, nullptr);
        whisper_log_set(discard, nullptr);
        llama_log_set(discard, nullptr);
    });
}

}  // namespace transcriber
