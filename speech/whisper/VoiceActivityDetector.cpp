#include "speech/whisper/VoiceActivityDetector.h"

#include "engines/CpuBackend.h"
#include "speech/whisper/WhisperEngineError.h"
#include "whisper.h"

namespace transcriber {

void VoiceActivityDetector::Free::operator()(whisper_vad_context* context) const {
    whisper_vad_free(context);
}

VoiceActivityDetector::VoiceActivityDetector(const std::filesystem::path& model) {
    if (!cpuBackend()) {
        throw WhisperEngineError(WhisperEngineError::Kind::processorUnsupported);
    }
    whisper_vad_context_params params = whisper_vad_default_context_params();
    params.n_threads = 1;  // a tiny network: more threads cost more than they save
    params.use_gpu = false;
    context_.reset(whisper_vad_init_from_file_with_params(model.c_str(), params));
    if (!context_) {
        throw WhisperEngineError(WhisperEngineError::Kind::modelUnreadable);
    }
    // whisper.cpp leaves the recurrent state as the allocator handed it out (only its one-shot
    // detection clears it); a state left from garbage can keep the detector deaf for a whole call.
    whisper_vad_reset_state(context_.get());
}

std::vector<float> VoiceActivityDetector::speechProbabilities(std::span<const float> samples) {
    if (samples.empty()) {
        return {};
    }
    if (!whisper_vad_detect_speech_no_reset(context_.get(), samples.data(),
                                            static_cast<int>(samples.size()))) {
        throw WhisperEngineError(WhisperEngineError::Kind::voiceDetectionFailed);
    }
    const float* probabilities = whisper_vad_probs(context_.get());
    return {probabilities, probabilities + whisper_vad_n_probs(context_.get())};
}

}  // namespace transcriber
