#include "speech/whisper/WhisperModelCache.h"

#include "speech/whisper/WhisperModel.h"

namespace transcriber {

std::shared_ptr<WhisperModel> WhisperModelCache::model(const std::filesystem::path& file) {
    std::lock_guard lock(mutex_);
    if (!model_ || file_ != file) {
        model_ = WhisperModel::load(file);
        file_ = file;
    }
    return model_;
}

}  // namespace transcriber
