#pragma once

#include <filesystem>
#include <string>

namespace transcriber {

// A file's whole content; empty when it cannot be read.
std::string fileText(const std::filesystem::path& file);

// The summary benchmarks' default model: a random-weight Qwen3-4B Q4_K_M (the default model's
// shape) with the real tokenizer and chat template, written once into bench-models/ below the
// working directory. Ends the program when it cannot be written.
std::filesystem::path defaultBenchModel();

}  // namespace transcriber
