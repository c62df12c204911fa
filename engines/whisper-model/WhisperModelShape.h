#pragma once

#include <optional>
#include <string_view>

namespace transcriber {

// The dimensions of a whisper model. Context lengths, mel bands and vocabulary come from the
// vocabulary source (the multilingual tokenizer with 80 mel bands).
struct WhisperModelShape {
    int audioState;
    int audioHeads;
    int audioLayers;
    int textState;
    int textHeads;
    int textLayers;
};

// Named shapes: "test" (tiny, fast to load and decode) and the published sizes "tiny", "base",
// "small" and "medium". Nothing for an unknown name.
std::optional<WhisperModelShape> whisperModelShape(std::string_view name);

}  // namespace transcriber
