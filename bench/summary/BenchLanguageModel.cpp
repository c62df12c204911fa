#include "bench/summary/BenchLanguageModel.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "engines/llama-model/LlamaModelWriter.h"

namespace transcriber {

std::string fileText(const std::filesystem::path& file) {
    std::ifstream stream(file, std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

std::filesystem::path defaultBenchModel() {
    const std::filesystem::path file = "bench-models/qwen3-4b-random-q4_k_m.gguf";
    if (std::filesystem::exists(file)) {
        return file;
    }
    std::filesystem::create_directories(file.parent_path());
    std::printf("writing a random qwen3-4b q4_k_m model to %s ...\n", file.c_str());
    LlamaModelRecipe recipe;
    recipe.shape = *llamaModelShape("qwen3-4b");
    recipe.type = LlamaWeightType::q4_k_m;
    recipe.vocabulary = TRANSCRIBER_LLAMA_VOCABULARY;
    recipe.chatTemplate = fileText(TRANSCRIBER_QWEN3_TEMPLATE);
    if (!writeLlamaModel(recipe, file)) {
        std::fprintf(stderr, "cannot write %s\n", file.c_str());
        std::exit(1);
    }
    return file;
}

}  // namespace transcriber
