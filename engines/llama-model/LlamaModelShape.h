#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace transcriber {

// The hyperparameters of a Qwen3-architecture model (what llama.cpp calls "qwen3").
struct LlamaModelShape {
    std::int64_t width;  // embedding length
    std::int64_t layers;
    std::int64_t heads;
    std::int64_t keyValueHeads;
    std::int64_t headWidth;  // key and value length per head
    std::int64_t feedForward;
    std::int64_t contextLength;  // tokens the model claims to be trained for
};

// "test": 64 wide, 2 layers, loads and answers in milliseconds.
// "qwen3-4b": the exact shape of Qwen3-4B (2560 wide, 36 layers, 32 query and 8 key-value heads
// of 128, feed-forward 9728, tied embeddings), the default summary model.
std::optional<LlamaModelShape> llamaModelShape(std::string_view name);

}  // namespace transcriber
