#include "summary/llama/LlamaEngine.h"

#include <utility>

#include "engines/CpuBackend.h"
#include "engines/EngineLogs.h"
#include "log.h"
#include "summary/llama/LlamaEngineError.h"

namespace transcriber {

void silenceLlamaLogs() {
    static std::once_flag once;
    std::call_once(once, [] {
        silenceEngineLogs();
        // llama.cpp's helper library (chat templates, grammar, sampling) logs on its own.
        common_log_set_verbosity_thold(-1);
    });
}

bool startLlamaEngine() {
    silenceLlamaLogs();
    // Without a CPU backend llama.cpp would look for one itself, in the working directory too.
    if (!cpuBackend()) return false;
    static std::once_flag once;
    std::call_once(once, [] { llama_backend_init(); });
    return true;
}

LlamaEngine::LlamaEngine(std::filesystem::path modelFile, LlamaSettings settings)
    : modelFile_(std::move(modelFile)), settings_(settings) {}

std::shared_ptr<LlamaModel> LlamaEngine::model() {
    const std::lock_guard lock(mutex_);
    if (!model_) {
        if (!startLlamaEngine()) throw LlamaEngineError::engineFailure();
        model_ = std::make_shared<LlamaModel>(modelFile_);
    }
    return model_;
}

void LlamaEngine::record(const GenerationStatistics& statistics) {
    const std::lock_guard lock(mutex_);
    requests_.push_back(statistics);
}

std::vector<GenerationStatistics> LlamaEngine::requests() const {
    const std::lock_guard lock(mutex_);
    return requests_;
}

}  // namespace transcriber
