#pragma once

#include <string_view>

#include "base/DescribedError.h"

namespace transcriber {

// Failures of the whisper.cpp speech engine, each with a fixed German description.
class WhisperEngineError : public DescribedError {
  public:
    enum class Kind {
        modelMissing,          // the model files are not installed
        modelUnreadable,       // a model file cannot be loaded
        recognitionFailed,     // whisper.cpp could not decode audio
        voiceDetectionFailed,  // the voice activity detector failed
        outOfMemory,           // the model or a side's decoding state does not fit into memory
        processorUnsupported,  // no CPU backend of the engine runs on this processor
    };

    explicit WhisperEngineError(Kind kind);

    Kind kind() const { return kind_; }
    static std::string_view description(Kind kind);

  private:
    Kind kind_;
};

}  // namespace transcriber
