#pragma once

#include <filesystem>
#include <memory>
#include <mutex>

namespace transcriber {

class WhisperModel;

// Loads the recogniser once and hands the same model to every stream of the recognisers, so both
// sides of a call share it.
class WhisperModelCache {
  public:
    // Throws WhisperEngineError (modelUnreadable).
    std::shared_ptr<WhisperModel> model(const std::filesystem::path& file);

  private:
    std::mutex mutex_;
    std::filesystem::path file_;
    std::shared_ptr<WhisperModel> model_;
};

}  // namespace transcriber
