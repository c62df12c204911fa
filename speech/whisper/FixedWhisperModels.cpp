#include "speech/whisper/WhisperEngineError.h"
#include "speech/whisper/WhisperModelSource.h"

namespace transcriber {
namespace {

class FixedWhisperModels final : public WhisperModelSource {
  public:
    explicit FixedWhisperModels(WhisperModelPaths paths) : paths_(std::move(paths)) {}

    AssetStatus state() const override {
        return present() ? AssetStatus::installed : AssetStatus::unsupported;
    }

    // Files chosen by hand carry no measured cost.
    RecogniserDemand recogniserDemand() const override {
        std::error_code error;
        const std::uintmax_t bytes = std::filesystem::file_size(paths_.recogniser, error);
        return {error ? 0 : bytes, 0};
    }

    WhisperModelPaths paths() const override {
        if (!present()) {
            throw WhisperEngineError(WhisperEngineError::Kind::modelMissing);
        }
        return paths_;
    }

    void install() const override {
        if (!present()) {
            throw WhisperEngineError(WhisperEngineError::Kind::modelMissing);
        }
    }

  private:
    bool present() const {
        std::error_code ignored;
        return std::filesystem::is_regular_file(paths_.recogniser, ignored) &&
               std::filesystem::is_regular_file(paths_.voiceActivity, ignored);
    }

    WhisperModelPaths paths_;
};

}  // namespace

std::shared_ptr<WhisperModelSource> fixedWhisperModels(WhisperModelPaths paths) {
    return std::make_shared<FixedWhisperModels>(std::move(paths));
}

}  // namespace transcriber
