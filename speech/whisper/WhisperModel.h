#pragma once

#include <filesystem>
#include <memory>

struct whisper_context;

namespace transcriber {

// One loaded whisper.cpp model, shared by both sides of a call: each side decodes with its own
// state, so decodes of the two sides can run at the same time.
class WhisperModel {
  public:
    // Loads the model file; throws WhisperEngineError (modelUnreadable, processorUnsupported, or
    // outOfMemory when the address space left cannot hold its weights). The CPU backend is loaded
    // and the engine logs silenced first.
    static std::shared_ptr<WhisperModel> load(const std::filesystem::path& file);

    whisper_context* context() const { return context_.get(); }

  private:
    struct Free {
        void operator()(whisper_context* context) const;
    };
    explicit WhisperModel(whisper_context* context) : context_(context) {}

    std::unique_ptr<whisper_context, Free> context_;
};

}  // namespace transcriber
