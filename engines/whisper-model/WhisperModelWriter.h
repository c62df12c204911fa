#pragma once

#include <cstdint>
#include <filesystem>

#include "engines/whisper-model/WhisperModelShape.h"
#include "ggml.h"

namespace transcriber {

// What to generate: a whisper model of the given shape and weight type with seeded random weights.
struct RandomWhisperModel {
    WhisperModelShape shape;
    ggml_ftype weightType = GGML_FTYPE_MOSTLY_F16;
    std::uint32_t seed = 1;
};

// Writes a model in whisper.cpp's ggml file format: the header with the wanted shape, then the mel
// filters (copied from vocabularySource, a whisper file holding no tensors, or computed when the
// shape has another number of bands) and the vocabulary copied from it, then every tensor
// whisper.cpp expects. The file appears atomically. Throws std::runtime_error.
void writeRandomWhisperModel(const std::filesystem::path& vocabularySource,
                             const std::filesystem::path& output, const RandomWhisperModel& model);

}  // namespace transcriber
