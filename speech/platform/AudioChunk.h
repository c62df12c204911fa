#pragma once

#include <cstddef>
#include <cstdint>
#include <variant>
#include <vector>

#include "speech/platform/AudioFormat.h"

namespace transcriber {

// A piece of one side's audio in a recogniser's input format: the samples are float32 or int16
// as format.sampleFormat says.
struct AudioChunk {
    AudioFormat format;
    std::variant<std::vector<float>, std::vector<std::int16_t>> samples;

    std::size_t frameCount() const {
        return std::visit([](const auto& s) { return s.size(); }, samples);
    }
};

}  // namespace transcriber
