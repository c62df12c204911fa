#pragma once

#include <optional>
#include <string_view>

namespace transcriber {

// The dimensions of a whisper model. Context lengths come from the vocabulary source (1500 audio
// and 448 text positions in every published model).
struct WhisperModelShape {
    int audioState;
    int audioHeads;
    int audioLayers;
    int textState;
    int textHeads;
    int textLayers;
    // The multilingual tokenizer's 51,865 tokens and 80 mel bands, unless a model says otherwise.
    int vocabulary = 51865;
    int melBands = 80;
};

// Named shapes: "test" (tiny, fast to load and decode), the published sizes "tiny", "base",
// "small" and "medium", and "large-v3-turbo" (large-v3's encoder with a 4-layer decoder, 128 mel
// bands and one more token, for the 100th language). Nothing for an unknown name.
std::optional<WhisperModelShape> whisperModelShape(std::string_view name);

}  // namespace transcriber
