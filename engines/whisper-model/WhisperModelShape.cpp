#include "engines/whisper-model/WhisperModelShape.h"

namespace transcriber {

std::optional<WhisperModelShape> whisperModelShape(std::string_view name) {
    if (name == "test") {
        return WhisperModelShape{64, 2, 2, 64, 2, 2};
    }
    if (name == "tiny") {
        return WhisperModelShape{384, 6, 4, 384, 6, 4};
    }
    if (name == "base") {
        return WhisperModelShape{512, 8, 6, 512, 8, 6};
    }
    if (name == "small") {
        return WhisperModelShape{768, 12, 12, 768, 12, 12};
    }
    if (name == "medium") {
        return WhisperModelShape{1024, 16, 24, 1024, 16, 24};
    }
    if (name == "large-v3-turbo") {
        return WhisperModelShape{1280, 20, 32, 1280, 20, 4, 51866, 128};
    }
    return std::nullopt;
}

}  // namespace transcriber
