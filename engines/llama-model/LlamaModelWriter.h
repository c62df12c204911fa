#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engines/llama-model/LlamaModelShape.h"

namespace transcriber {

// How the weight matrices are stored.
enum class LlamaWeightType { f32, f16, q8_0, q4_0, q4_k_m };
std::optional<LlamaWeightType> llamaWeightType(const std::string& name);

struct LlamaModelRecipe {
    LlamaModelShape shape;
    LlamaWeightType type = LlamaWeightType::f16;
    // A vocabulary-only GGUF (llama.cpp's models/ggml-vocab-*.gguf); every tokenizer.* key is
    // copied from it, so the model tokenizes like the real one.
    std::filesystem::path vocabulary;
    // Replaces the vocabulary's chat template when set.
    std::optional<std::string> chatTemplate;
    // Written as general.languages when not empty.
    std::vector<std::string> languages;
    std::uint32_t seed = 1;
};

// Writes a GGUF model of architecture "qwen3" with seeded random weights, streaming one tensor at
// a time. Returns false (with nothing left at `output`) when the vocabulary cannot be read or the
// file cannot be written.
bool writeLlamaModel(const LlamaModelRecipe& recipe, const std::filesystem::path& output);

}  // namespace transcriber
