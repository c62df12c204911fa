#include "speech/whisper/WhisperModel.h"

#include <exception>
#include <system_error>

#include "engines/CpuBackend.h"
#include "engines/EngineMemory.h"
#include "speech/whisper/WhisperEngineError.h"
#include "whisper.h"

namespace transcriber {

void WhisperModel::Free::operator()(whisper_context* context) const { whisper_free(context); }

std::shared_ptr<WhisperModel> WhisperModel::load(const std::filesystem::path& file) {
    // whisper.cpp needs a CPU backend loaded and would abort without one.
    if (!cpuBackend()) {
        throw WhisperEngineError(WhisperEngineError::Kind::processorUnsupported);
    }
    whisper_context_params params = whisper_context_default_params();
    params.use_gpu = false;
    params.flash_attn = true;
    // The weights take about as much as the file; ggml cannot survive failing to get them.
    std::error_code unknownSize;
    const std::uintmax_t weights = std::filesystem::file_size(file, unknownSize);
    if (!unknownSize && !addressSpaceAvailable(weights + weights / 10)) {
        throw WhisperEngineError(WhisperEngineError::Kind::outOfMemory);
    }
    whisper_context* context = nullptr;
    try {
        context = whisper_init_from_file_with_params_no_state(file.c_str(), params);
    } catch (const std::exception&) {
        // A damaged header can ask the loader for absurd sizes, which it throws about.
        throw WhisperEngineError(WhisperEngineError::Kind::modelUnreadable);
    }
    if (context == nullptr) {
        throw WhisperEngineError(WhisperEngineError::Kind::modelUnreadable);
    }
    return std::shared_ptr<WhisperModel>(new WhisperModel(context));
}

}  // namespace transcriber
