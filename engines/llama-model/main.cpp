// make-llama-model: writes a GGUF language model with random weights for tests and benchmarks.
//   make-llama-model --vocabulary ggml-vocab-qwen2.gguf --shape test [--type f16]
//                    [--chat-template file.jinja] [--languages de,en] [--seed N] output.gguf
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engines/llama-model/LlamaModelWriter.h"

namespace {

int usage() {
    std::fputs(
        "usage: make-llama-model --vocabulary FILE --shape test|qwen3-4b "
        "[--type f32|f16|q8_0|q4_0|q4_k_m] [--chat-template FILE] [--languages a,b] "
        "[--seed N] OUTPUT\n",
        stderr);
    return 2;
}

std::vector<std::string> commaSeparated(const std::string& text) {
    std::vector<std::string> parts;
    std::istringstream stream(text);
    std::string part;
    while (std::getline(stream, part, ',')) {
        if (!part.empty()) {
            parts.push_back(part);
        }
    }
    return parts;
}

}  // namespace

int main(int argc, char** argv) {
    transcriber::LlamaModelRecipe recipe{};
    std::optional<transcriber::LlamaModelShape> shape;
    std::string output;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const bool hasValue = i + 1 < argc;
        if (argument == "--vocabulary" && hasValue) {
            recipe.vocabulary = argv[++i];
        } else if (argument == "--shape" && hasValue) {
            shape = transcriber::llamaModelShape(argv[++i]);
            if (!shape) {
                return usage();
            }
        } else if (argument == "--type" && hasValue) {
            const auto type = transcriber::llamaWeightType(argv[++i]);
            if (!type) {
                return usage();
            }
            recipe.type = *type;
        } else if (argument == "--chat-template" && hasValue) {
            std::ifstream file(argv[++i], std::ios::binary);
            std::ostringstream text;
            text << file.rdbuf();
            if (!file) {
                return usage();
            }
            recipe.chatTemplate = text.str();
        } else if (argument == "--languages" && hasValue) {
            recipe.languages = commaSeparated(argv[++i]);
        } else if (argument == "--seed" && hasValue) {
            recipe.seed = static_cast<std::uint32_t>(std::stoul(argv[++i]));
        } else if (output.empty() && !argument.starts_with("--")) {
            output = argument;
        } else {
            return usage();
        }
    }
    if (!shape || recipe.vocabulary.empty() || output.empty()) {
        return usage();
    }
    recipe.shape = *shape;
    if (!transcriber::writeLlamaModel(recipe, output)) {
        std::fprintf(stderr, "make-llama-model: could not write %s\n", output.c_str());
        return 1;
    }
    return 0;
}
